#pragma once

#include "core/DeferredQueue.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** Repaints part of a component's widget, or of a plain component when the target is none. */
class TSRepainter : public TSUpdaterBase
{
public:
    TSRepainter (KXComponent* target, juce::Rectangle<int> area);

    /** Repaints a plain component; message thread (the safe pointer is made here). */
    TSRepainter (juce::Component* plainComponent, juce::Rectangle<int> area);

    int Type() const override { return KIND_REPAINT; }
    bool DoAction() override;
    std::unique_ptr<TSUpdaterBase> Copy() const override;

private:
    juce::Rectangle<int> area;
    juce::Component::SafePointer<juce::Component> plainComponent;
};

/** Loads a skin by identifier into the target. */
class TSUpdateSkin : public TSUpdaterBase
{
public:
    TSUpdateSkin (KXComponent* target, const juce::Uuid& skinId);

    int Type() const override { return KIND_UPDATE_SKIN; }
    bool DoAction() override;
    std::unique_ptr<TSUpdaterBase> Copy() const override;

private:
    juce::Uuid skinId;
};

/** Shows a value in the target's widget without telling the module. */
class TSSetValue : public TSUpdaterBase
{
public:
    TSSetValue (KXComponent* target, double value, bool updateWidget);

    int Type() const override { return KIND_SET_VALUE; }
    bool DoAction() override;
    std::unique_ptr<TSUpdaterBase> Copy() const override;

protected:
    double value;
    bool updateWidget;
};

class TSSetNormalizedValue : public TSUpdaterBase
{
public:
    TSSetNormalizedValue (KXComponent* target, double normalizedValue, bool updateWidget, bool thirdFlag);

    int Type() const override { return KIND_SET_NORMALIZED_VALUE; }
    bool DoAction() override;
    std::unique_ptr<TSUpdaterBase> Copy() const override;

private:
    double normalizedValue;
    bool updateWidget, thirdFlag;
};

/** Sets the text of a label widget; quiet sends no change notification. */
class TSSetLabelText : public TSUpdaterBase
{
public:
    TSSetLabelText (KXComponent* target, const juce::String& text, bool quiet);

    int Type() const override { return KIND_SET_LABEL_TEXT; }
    bool DoAction() override;
    std::unique_ptr<TSUpdaterBase> Copy() const override;

private:
    juce::String text;
    bool quiet;
};

class TSSetDoublePropertyValue : public TSSetValue
{
public:
    TSSetDoublePropertyValue (KXComponent* target, double value, bool updateWidget, const juce::String& propertyName);

    int Type() const override { return KIND_SET_DOUBLE_PROPERTY; }
    bool DoAction() override;
    std::unique_ptr<TSUpdaterBase> Copy() const override;
    /** Each property is a slot of its own: a curve's four coordinates queued together all arrive. */
    bool SameSlot (const TSUpdaterBase& other) const override;

private:
    juce::String propertyName;
};

/** Reports the target's normalised value to its automation parameter. */
class TSNotifyHost : public TSUpdaterBase
{
public:
    explicit TSNotifyHost (KXComponent* target) : TSUpdaterBase (target) {}

    int Type() const override { return KIND_NOTIFY_HOST; }
    bool DoAction() override;
    std::unique_ptr<TSUpdaterBase> Copy() const override;
};

class TSSetPosition : public TSUpdaterBase
{
public:
    TSSetPosition (KXComponent* target, int x, int y);

    int Type() const override { return KIND_SET_POSITION; }
    bool DoAction() override;
    std::unique_ptr<TSUpdaterBase> Copy() const override;

private:
    int x, y;
};

class TSSetVisible : public TSUpdaterBase
{
public:
    TSSetVisible (KXComponent* target, bool visible);

    int Type() const override { return KIND_SET_VISIBLE; }
    bool DoAction() override;
    std::unique_ptr<TSUpdaterBase> Copy() const override;

private:
    bool visible;
};

class TSEnable : public TSUpdaterBase
{
public:
    TSEnable (KXComponent* target, bool enabled);

    int Type() const override { return KIND_ENABLE; }
    bool DoAction() override;
    std::unique_ptr<TSUpdaterBase> Copy() const override;

private:
    bool enabled;
};
