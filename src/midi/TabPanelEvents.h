#pragma once

/** A page of the side tab window that wants to know when it becomes the visible tab. Message thread. */
class TabPanelEvents
{
public:
    virtual ~TabPanelEvents() = default;
    virtual void OnShow() = 0;
    virtual void OnHide() = 0;
};
