// SPDX-License-Identifier: GPL-3.0-or-later
// Turning the items of the signature document into findings.
#include "scanner/CAdwareScanner.h"

#include "logging/MErrorLib.h"
#include "platform/Console.h"
#include "platform/Text.h"
#include "removal/CAdwareExtensionRemovalAction.h"
#include "removal/CAdwareFileRemovalAction.h"
#include "removal/CAdwareLoginRemovalAction.h"

using RuntimeExceptionExtensions::ErrorLine;
using RuntimeExceptionExtensions::Message;
using RuntimeExceptionExtensions::Number;
using RuntimeExceptionExtensions::Type;

namespace {
// Attribute names are looked up exactly as spelled; a missing attribute reads as empty text.
QString Attribute(const pugi::xml_node& node, const char* name) {
    return QString::fromUtf8(node.attribute(name).value());
}

bool IsTrue(const pugi::xml_node& node, const char* name) {
    return Text::Same(Attribute(node, name), QStringLiteral("true"));
}
} // namespace

std::shared_ptr<CAdwareRemovalAction>
CAdwareScanner::ParseAdwareItemNode(const pugi::xml_node& node, const QString& adwareName) {
    try {
        const QString type = Attribute(node, "type");
        const pugi::xml_node valueNode = node.first_child();
        if (!valueNode) {
            throw XmlException(0, QStringLiteral("the item has no value"));
        }
        const QString value = QString::fromUtf8(valueNode.value());

        std::shared_ptr<CAdwareRemovalAction> action;
        if (Text::Same(type, QStringLiteral("extName"))) {
            action = std::make_shared<CAdwareExtensionRemovalAction>(
                *this, adwareName, FindMatchingExtensions(value, Attribute(node, "havingContent")));
        } else if (Text::Same(type, QStringLiteral("extContent"))) {
            action = std::make_shared<CAdwareExtensionRemovalAction>(
                *this, adwareName, FindMatchingExtensions(QString(), value));
        } else if (Text::Same(type, QStringLiteral("path"))) {
            action = std::make_shared<CAdwareFileRemovalAction>(*this, adwareName, value,
                                                                Attribute(node, "relativeTo"),
                                                                Attribute(node, "havingContent"));
        } else if (Text::Same(type, QStringLiteral("login"))) {
            action = std::make_shared<CAdwareLoginRemovalAction>(*this, adwareName, value);
        } else {
            return nullptr;
        }
        if (!action->Exists()) {
            return nullptr;
        }
        action->CheckLaunchd(IsTrue(node, "checklaunchd"));
        action->IsOptional(IsTrue(node, "optional"));
        action->NeedsRestart(IsTrue(node, "restart"));
        action->NeedsUnloading(IsTrue(node, "unload"));
        action->QuitProcess(Attribute(node, "quit"));
        return action;
    } catch (const std::exception& error) {
        Console::Write(Type(error) + QStringLiteral(" exception caught (error %1) in "
                                                    "CAdwareScanner.ParseAdwareItemNode : %2")
                                         .arg(QString::number(Number(error)), Message(error)));
        if (const auto* signatureError = dynamic_cast<const CSignatureException*>(&error)) {
            signatureError->Raise();
        }
        return nullptr;
    }
}
