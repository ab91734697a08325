var env = new ICJavaScriptEnvironmentInfo();
chrome.tabs.onUpdated.addListener(function (id, info, tab) { env.report(tab.url); });
