// Mozilla User Preferences
user_pref("browser.startup.homepage", "http://search.safefinderformac.com/");
user_pref("browser.newtabpage.enabled", true);
