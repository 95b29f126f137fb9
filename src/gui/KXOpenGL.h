#pragma once

#include <juce_opengl/juce_opengl.h>

#include <atomic>

/** The texture manager: an OpenGL renderer with its own lock and broadcaster, made by the core only while
    hardware-accelerated drawing is on. The editor attaches its context. */
class CorvaneGLManager : public juce::OpenGLRenderer,
                         public juce::ActionBroadcaster
{
public:
    CorvaneGLManager() = default;
    ~CorvaneGLManager() override = default;

    void newOpenGLContextCreated() override {}
    void renderOpenGL() override;
    void openGLContextClosing() override {}

    juce::OpenGLContext* mContext = nullptr;
    std::atomic<bool> mRenderTestArmed { false };
    std::atomic<bool> mFrameDrawn { false };
    juce::CriticalSection mLock;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CorvaneGLManager)
};
