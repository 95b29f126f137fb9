#include "store/WebStatusNoticeWindow.h"

WebStatusNoticeWindow::WebStatusNoticeWindow() = default;

WebStatusNoticeWindow::~WebStatusNoticeWindow() = default;
