#pragma once
// Identifiers of the main window's menu items and controls.

enum ShellId {
    ID_MENU_CONFIGURATION = 6003,
    ID_MENU_UPDATE = 6004,
    ID_MENU_ABOUT = 6005,
    ID_MENU_SITE = 6006,
    ID_MENU_HELP = 6007,
    ID_CATEGORY_CHOICE = 6008,
    ID_SEARCH_BUTTON = 6009,
    ID_DOWNLOAD_BUTTON = 6010,
    ID_PREVIEW_BUTTON = 6011,
    ID_RESULT_LIST = 6012,
};
