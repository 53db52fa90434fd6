/*
 * Supplies the defaults that place a settings class in the settings views, and passes property
 * edits on to listeners.
 */
#include "Engine/DeveloperSettings.h"

#include "Modules/ModuleManager.h"

IMPLEMENT_MODULE(FDefaultModuleImpl, DeveloperSettings)

IMPLEMENT_CLASS(UDeveloperSettings)

UDeveloperSettings::UDeveloperSettings()
	: CategoryName(TEXT("Game"))
{
	// GetClass gives the class of the object being built, so a subclass gets its own name as its
	// section without setting it.
	SectionName = GetClass()->GetFName();
}

UDeveloperSettings::UDeveloperSettings(const FObjectInitializer& ObjectInitializer)
	: UObject(ObjectInitializer), CategoryName(TEXT("Game"))
{
	SectionName = GetClass()->GetFName();
}

FName UDeveloperSettings::GetContainerName() const
{
	return FName(TEXT("Project"));
}

FName UDeveloperSettings::GetCategoryName() const
{
	return CategoryName;
}

FName UDeveloperSettings::GetSectionName() const
{
	return SectionName;
}

FText UDeveloperSettings::GetSectionText() const
{
	return GetClass()->GetDisplayNameText();
}

FText UDeveloperSettings::GetSectionDescription() const
{
	return GetClass()->GetToolTipText();
}

void UDeveloperSettings::PostEditChangeProperty(FPropertyChangedEvent& PropertyChangedEvent)
{
	Super::PostEditChangeProperty(PropertyChangedEvent);
	// Broadcast after the parent's handling, so listeners run once that is done.
	SettingsChangedDelegate.Broadcast(this, PropertyChangedEvent);
}
