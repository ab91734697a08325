// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// The application's fixed constants. The server URL and the maker's host come from the build's
// settings and can be overridden at run time with PURGEWELL_SERVER_URL and PURGEWELL_MAKER_HOST,
// so tests, a staging server and the demo can point the application at a local server.
namespace AppConfig {
QString ApplicationIdentifier(); // names the application's folder in Application Support
QString ServerURL();             // the product web server, without a trailing slash
QString ServerHostName();        // its host name, for the firewall advice
QString MakerHostName();         // resolved to test the network; looked up in the report
QString MakerSiteURL();          // the maker's web site
QString ProductSiteURL();        // the product's web site (the server's root)
QString SupportEmail();
QString ServerPageURL(const QString& path); // ServerURL() + path, for "/kb/unsolved.php" etc.
} // namespace AppConfig
