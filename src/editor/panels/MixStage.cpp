#include "editor/panels/MixStage.h"

MixStage::MixStage (MorvProcessor& ownInstance) : processor (&ownInstance)
{
}

void MixStage::refresh()
{
    repaint();
}
