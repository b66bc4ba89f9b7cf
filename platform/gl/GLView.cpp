#include "platform/gl/GLView.h"

GLView::~GLView() = default;
