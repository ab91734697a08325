// SPDX-License-Identifier: GPL-3.0-or-later
// Property lists as a planted file gives them: either form, any bytes. What reads also writes as
// XML, and that XML reads back.
#include "FuzzInput.h"
#include "platform/Console.h"
#include "platform/PropertyList.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const ConsoleCapture console;
    const std::optional<QVariant> parsed = PropertyList::Parse(FuzzInput::Bytes(data, size));
    if (!parsed) {
        return 0;
    }
    const std::optional<QByteArray> xml = PropertyList::ToXml(*parsed);
    if (xml && !PropertyList::Parse(*xml)) {
        FuzzInput::Broken("a property list written from one read does not read back");
    }
    return 0;
}
