// FTeskuSettingsCustomization: the layout of the plug-in's page in Editor Preferences.
#pragma once

#include "CoreMinimal.h"
#include "IDetailCustomization.h"

class FTeskuSettingsCustomization : public IDetailCustomization
{
public:
	static TSharedRef<IDetailCustomization> MakeInstance();
	using IDetailCustomization::CustomizeDetails;
	void CustomizeDetails(IDetailLayoutBuilder& DetailBuilder) override;
};
