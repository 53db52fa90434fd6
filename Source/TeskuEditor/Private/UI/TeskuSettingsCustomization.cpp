#include "UI/TeskuSettingsCustomization.h"

TSharedRef<IDetailCustomization> FTeskuSettingsCustomization::MakeInstance()
{
	return MakeShared<FTeskuSettingsCustomization>();
}

// The page shows the settings as declared until its account section is built.
void FTeskuSettingsCustomization::CustomizeDetails(IDetailLayoutBuilder&) {}
