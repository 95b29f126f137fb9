#include "gui/KXOpenGL.h"

void CorvaneGLManager::renderOpenGL()
{
    if (mRenderTestArmed)
        mFrameDrawn = true;
}
