/*
 * Keeps the registered settings sections and a log of viewer requests in one process-wide
 * registry. The module writes to it and the testing class reads or clears it, so tests need no
 * pointer to the module. A section is identified by its container, category and section names
 * joined into one key.
 */
#include "ISettingsModule.h"

#include "Modules/ModuleManager.h"
#include "Testing/SettingsModuleTesting.h"
#include "UObject/WeakObjectPtrTemplates.h"

namespace Tesku::Private::SettingsModule
{
	class FSettingsSection : public ISettingsSection
	{
	public:
		FSettingsSection(FName InName, const FText& InDisplayName, const FText& InDescription, UObject* InObject)
			: Name(InName), DisplayName(InDisplayName), Description(InDescription), Object(InObject)
		{
		}
		FName GetName() const override { return Name; }
		FText GetDisplayName() const override { return DisplayName; }
		FText GetDescription() const override { return Description; }
		TWeakObjectPtr<UObject> GetSettingsObject() const override { return Object; }

	private:
		FName Name;
		FText DisplayName;
		FText Description;
		// Weak, so a registered section does not keep its settings object alive.
		TWeakObjectPtr<UObject> Object;
	};

	struct FRegistry
	{
		// Runs parallel to Sections: entry N of both describes the same section, so every add or
		// remove must touch both.
		TArray<FString> Keys;
		TArray<TSharedRef<FSettingsSection>> Sections;
		TArray<FSettingsViewerRequest> Requests;
	};

	FRegistry& Registry()
	{
		static FRegistry Instance;
		return Instance;
	}

	FString SectionKey(const FName& Container, const FName& Category, const FName& Section)
	{
		return FString::Printf(TEXT("%s/%s/%s"), *Container.ToString(), *Category.ToString(), *Section.ToString());
	}

	class FSettingsModule : public ISettingsModule
	{
	public:
		ISettingsSectionPtr RegisterSettings(const FName& ContainerName, const FName& CategoryName, const FName& SectionName,
			const FText& DisplayName, const FText& Description, UObject* SettingsObject) override
		{
			const FString Key = SectionKey(ContainerName, CategoryName, SectionName);
			// Dropping the old entry first keeps keys unique. A section registered again therefore
			// moves to the end of the order.
			UnregisterSettings(ContainerName, CategoryName, SectionName);
			TSharedRef<FSettingsSection> Section = MakeShared<FSettingsSection>(SectionName, DisplayName, Description, SettingsObject);
			Registry().Keys.Add(Key);
			Registry().Sections.Add(Section);
			return Section;
		}

		void UnregisterSettings(const FName& ContainerName, const FName& CategoryName, const FName& SectionName) override
		{
			const int32 Index = Registry().Keys.IndexOfByKey(SectionKey(ContainerName, CategoryName, SectionName));
			// A key that was not registered is ignored, which lets RegisterSettings call this
			// without checking.
			if (Index == INDEX_NONE) { return; }
			Registry().Keys.RemoveAt(Index);
			Registry().Sections.RemoveAt(Index);
		}

		void ShowViewer(const FName& ContainerName, const FName& CategoryName, const FName& SectionName) override
		{
			// Looked up at the time of the request, so registering the section later does not
			// change what was logged.
			const bool bRegistered = Registry().Keys.Contains(SectionKey(ContainerName, CategoryName, SectionName));
			Registry().Requests.Add({ContainerName, CategoryName, SectionName, bRegistered});
		}
	};
}

IMPLEMENT_MODULE(Tesku::Private::SettingsModule::FSettingsModule, Settings)

TArray<FSettingsViewerRequest> FSettingsModuleTesting::GetViewerRequests()
{
	return Tesku::Private::SettingsModule::Registry().Requests;
}

TArray<FString> FSettingsModuleTesting::GetRegisteredSections()
{
	return Tesku::Private::SettingsModule::Registry().Keys;
}

void FSettingsModuleTesting::Reset()
{
	// Clears the request log along with the sections. Section pointers that callers still hold
	// stay valid, since they share ownership.
	Tesku::Private::SettingsModule::Registry() = Tesku::Private::SettingsModule::FRegistry();
}
