/*
 * Turns the JSON text of a plug-in descriptor into its fields, its module list and its references
 * to other plug-ins, and answers whether a reference applies to a platform. Reading is lenient:
 * only text that does not parse to an object fails, while missing fields and malformed list
 * entries are passed over. The platform lists gathered while reading are what the platform check
 * later consults.
 */
#include "PluginDescriptor.h"

#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "Serialization/JsonReader.h"
#include "Serialization/JsonSerializer.h"

// A failed parse returns before any member is touched. After a successful one, a scalar field
// absent from the text keeps its earlier value, while both lists are replaced.
bool FPluginDescriptor::Read(const FString& Text, FText* OutFailReason)
{
	TSharedPtr<FJsonObject> Root;
	const TSharedRef<TJsonReader<TCHAR>> Reader = TJsonReaderFactory<TCHAR>::Create(Text);
	if (!FJsonSerializer::Deserialize(Reader, Root) || !Root.IsValid())
	{
		if (OutFailReason) { *OutFailReason = FText::FromString(FString::Printf(TEXT("Failed to read the plug-in descriptor: %s"), *Reader->GetErrorMessage())); }
		return false;
	}
	// Shared by both version fields, and read only after a successful lookup, so the first value
	// cannot leak into the second. The casts drop any fraction: 3.7 becomes 3.
	double Number = 0;
	if (Root->TryGetNumberField(TEXT("FileVersion"), Number)) { FileVersion = (int32)Number; }
	if (Root->TryGetNumberField(TEXT("Version"), Number)) { Version = (int32)Number; }
	Root->TryGetStringField(TEXT("VersionName"), VersionName);
	Root->TryGetStringField(TEXT("FriendlyName"), FriendlyName);
	Root->TryGetStringField(TEXT("Description"), Description);
	Root->TryGetStringField(TEXT("Category"), Category);
	Root->TryGetStringField(TEXT("CreatedBy"), CreatedBy);
	Root->TryGetStringField(TEXT("EngineVersion"), EngineVersion);
	Root->TryGetBoolField(TEXT("CanContainContent"), bCanContainContent);
	Root->TryGetBoolField(TEXT("IsBetaVersion"), bIsBetaVersion);

	Modules.Reset();
	const TArray<TSharedPtr<FJsonValue>>* ModuleValues = nullptr;
	if (Root->TryGetArrayField(TEXT("Modules"), ModuleValues))
	{
		for (const TSharedPtr<FJsonValue>& Value : *ModuleValues)
		{
			const TSharedPtr<FJsonObject>* ModuleObject = nullptr;
			// Entries that are not objects are skipped before anything is added, so they leave no
			// blank module behind.
			if (!Value.IsValid() || !Value->TryGetObject(ModuleObject)) { continue; }
			FModuleDescriptor& Module = Modules.AddDefaulted_GetRef();
			FString Name;
			(*ModuleObject)->TryGetStringField(TEXT("Name"), Name);
			Module.Name = FName(*Name);
			(*ModuleObject)->TryGetStringField(TEXT("Type"), Module.Type);
			(*ModuleObject)->TryGetStringField(TEXT("LoadingPhase"), Module.LoadingPhase);
		}
	}
	Plugins.Reset();
	const TArray<TSharedPtr<FJsonValue>>* PluginValues = nullptr;
	if (Root->TryGetArrayField(TEXT("Plugins"), PluginValues)) { Plugins = FPluginReferenceDescriptor::ReadList(*PluginValues); }
	return true;
}

// The deny list wins over the allow list, and an empty allow list admits every platform not
// denied. Allowing Win64 and Linux but denying Linux leaves only Win64. bEnabled plays no part
// here, so callers must check it themselves.
bool FPluginReferenceDescriptor::IsEnabledForPlatform(const FString& Platform) const
{
	if (PlatformDenyList.Contains(Platform)) { return false; }
	return PlatformAllowList.IsEmpty() || PlatformAllowList.Contains(Platform);
}

TArray<FPluginReferenceDescriptor> FPluginReferenceDescriptor::ReadList(const TArray<TSharedPtr<FJsonValue>>& Values)
{
	TArray<FPluginReferenceDescriptor> References;
	for (const TSharedPtr<FJsonValue>& Value : Values)
	{
		const TSharedPtr<FJsonObject>* Object = nullptr;
		FString Name;
		bool bEnabled = false;
		// A reference must say whether it enables the plug-in; one that does not is no reference.
		if (!Value.IsValid() || !Value->TryGetObject(Object) || !(*Object)->TryGetStringField(TEXT("Name"), Name) || Name.IsEmpty()
			|| !(*Object)->TryGetBoolField(TEXT("Enabled"), bEnabled))
		{
			continue;
		}
		// Added only once the required fields are known to be good, so a rejected entry leaves no
		// trace in the result.
		FPluginReferenceDescriptor& Reference = References.AddDefaulted_GetRef();
		Reference.Name = Name;
		Reference.bEnabled = bEnabled;
		(*Object)->TryGetBoolField(TEXT("Optional"), Reference.bOptional);
		auto ReadPlatforms = [&Object](const TCHAR* Key, TArray<FString>& OutPlatforms)
		{
			const TArray<TSharedPtr<FJsonValue>>* Entries = nullptr;
			// A missing list stays empty, which restricts nothing for either key.
			if (!(*Object)->TryGetArrayField(Key, Entries)) { return; }
			for (const TSharedPtr<FJsonValue>& Entry : *Entries)
			{
				FString Platform;
				if (Entry.IsValid() && Entry->TryGetString(Platform)) { OutPlatforms.Add(Platform); }
			}
		};
		ReadPlatforms(TEXT("PlatformAllowList"), Reference.PlatformAllowList);
		ReadPlatforms(TEXT("PlatformDenyList"), Reference.PlatformDenyList);
	}
	return References;
}
