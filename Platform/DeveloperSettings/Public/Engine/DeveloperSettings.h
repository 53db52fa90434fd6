// UDeveloperSettings: a settings object whose class default object the settings views show
// under a container ("Project", "Editor"), a category and a section.
#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"

UCLASS(Abstract)
class DEVELOPERSETTINGS_API UDeveloperSettings : public UObject
{
	GENERATED_BODY()
	DECLARE_CLASS(UDeveloperSettings, UObject, CLASS_Abstract, CASTCLASS_None, TEXT("/Script/DeveloperSettings"), DEVELOPERSETTINGS_API)

public:
	UDeveloperSettings();
	explicit UDeveloperSettings(const FObjectInitializer& ObjectInitializer);

	/** "Project" (Project Settings) or "Editor" (Editor Preferences). */
	virtual FName GetContainerName() const;
	/** The category the section is listed under; "Game" unless a class says otherwise. */
	virtual FName GetCategoryName() const;
	/** The section's name; the class's name unless a class says otherwise. */
	virtual FName GetSectionName() const;
	/** The section's title: the class's display name. */
	virtual FText GetSectionText() const;
	/** The section's description: the class's description. */
	virtual FText GetSectionDescription() const;
	/** Whether the settings views list the class by themselves. */
	virtual bool SupportsAutoRegistration() const { return true; }

	DECLARE_EVENT_TwoParams(UDeveloperSettings, FOnSettingChanged, UObject*, struct FPropertyChangedEvent&);
	/** Raised after each edit of a property of this object. */
	FOnSettingChanged& OnSettingChanged() { return SettingsChangedDelegate; }

	void PostEditChangeProperty(FPropertyChangedEvent& PropertyChangedEvent) override;

protected:
	FName CategoryName;
	FName SectionName;

private:
	FOnSettingChanged SettingsChangedDelegate;
};
