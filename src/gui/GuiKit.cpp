/*
 * Provides the GUI kit behind MakeGuiKit: while a kit lives it holds one instance count on the
 * resource manager and one on the SVN cache, and it makes tooltip windows and texture managers
 * that the caller owns.
 */
#include "core/KXCore.h"

#include "gui/KXOpenGL.h"
#include "gui/KXTooltip.h"
#include "gui/ResourceManager.h"
#include "gui/SVNCache.h"

namespace
{
class GuiKit final : public KXGuiKit
{
public:
    GuiKit()
    {
        ResourceManager::AddInstance();
        SVNCache::AddInstance();
    }

    ~GuiKit() override
    {
        // Released in the reverse of the order in which the constructor added them.
        SVNCache::ReleaseInstance();
        ResourceManager::ReleaseInstance();
    }

    std::unique_ptr<ModifiedTooltipWindow> MakeTooltipWindow() override
    {
        return std::make_unique<ModifiedTooltipWindow>();
    }

    std::unique_ptr<CorvaneGLManager> MakeTextureManager() override { return std::make_unique<CorvaneGLManager>(); }

private:
    JUCE_DECLARE_NON_COPYABLE (GuiKit)
};
} // namespace

std::unique_ptr<KXGuiKit> MakeGuiKit()
{
    return std::make_unique<GuiKit>();
}
