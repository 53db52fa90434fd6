// ISettingsModule: the "Settings" module: the sections of the editor's settings viewer
// (container, category, section) and the requests to open the viewer at one. Nothing is shown;
// tests read what was asked (Testing/SettingsModuleTesting.h).
#pragma once

#include "CoreMinimal.h"
#include "Modules/ModuleInterface.h"
#include "UObject/WeakObjectPtrTemplates.h"

class UObject;

/** One registered section of settings. */
class SETTINGS_API ISettingsSection
{
public:
	virtual ~ISettingsSection() = default;
	virtual FName GetName() const = 0;
	virtual FText GetDisplayName() const = 0;
	virtual FText GetDescription() const = 0;
	virtual TWeakObjectPtr<UObject> GetSettingsObject() const = 0;
};

typedef TSharedPtr<ISettingsSection> ISettingsSectionPtr;

class SETTINGS_API ISettingsModule : public IModuleInterface
{
public:
	virtual ISettingsSectionPtr RegisterSettings(const FName& ContainerName, const FName& CategoryName, const FName& SectionName,
		const FText& DisplayName, const FText& Description, UObject* SettingsObject) = 0;
	virtual void UnregisterSettings(const FName& ContainerName, const FName& CategoryName, const FName& SectionName) = 0;
	/** Opens the settings viewer at the section. */
	virtual void ShowViewer(const FName& ContainerName, const FName& CategoryName, const FName& SectionName) = 0;
};
