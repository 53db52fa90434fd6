// Config properties of objects: each property of the table flagged config is a key of the
// class's section ("[/Script/Module.Class]"); arrays are one value per element.
#include "UObject/Object.h"

#include "HAL/FileManager.h"
#include "Misc/ConfigCacheIni.h"
#include "UObject/UnrealType.h"

DEFINE_LOG_CATEGORY_STATIC(LogConfig, Log, All);

namespace
{
	// A property flagged CPF_GlobalConfig is kept under the class that declares it, so a derived
	// class reads and writes the same entry as its base. Others go under the class being
	// processed, giving each class its own value. A global property without an owner class falls
	// back to that too.
	FString SectionFor(const UClass* Class, const FProperty* Property)
	{
		if (Property->HasAnyPropertyFlags(CPF_GlobalConfig) && Property->GetOwnerClass()) { return Property->GetOwnerClass()->GetPathName(); }
		return Class->GetPathName();
	}

	// One of RequiredFlags is enough, and CPF_Transient overrules them. With CPF_Config as the
	// filter, a property carrying only CPF_GlobalConfig is passed over: that flag picks the
	// section, not whether the property takes part.
	bool IsSaved(const FProperty* Property, EPropertyFlags RequiredFlags)
	{
		return Property->HasAnyPropertyFlags(RequiredFlags) && !Property->HasAnyPropertyFlags(CPF_Transient);
	}

	/** A top-level value read from text; the value is left as it was when the text does not fit. */
	bool ImportWhole(const FProperty* Property, const FString& Text, void* Value)
	{
		return Property->ImportText_Direct(*Text, Value, nullptr, PPF_ConfigOnly) != nullptr;
	}

	// Changes the config cache only; the callers flush it to disk afterwards. Values are written
	// whether or not they differ from the defaults.
	void WriteProperties(UObject* Object, const UClass* Class, EPropertyFlags RequiredFlags, FConfigCacheIni& Config, const FString& Filename)
	{
		for (const FProperty* Property : Class->GetProperties())
		{
			if (!IsSaved(Property, RequiredFlags)) { continue; }
			const FString Section = SectionFor(Class, Property);
			void* Value = Property->ContainerPtrToValuePtr<void>(Object);
			if (const FArrayProperty* Array = dynamic_cast<const FArrayProperty*>(Property))
			{
				TArray<FString> Elements;
				for (int32 Index = 0; Index < Array->GetArrayOps().Num(Value); ++Index)
				{
					FString Element;
					Array->Inner->ExportTextItem_Direct(Element, Array->GetArrayOps().GetElement(Value, Index), nullptr, Object, PPF_ConfigOnly);
					Elements.Add(MoveTemp(Element));
				}
				Config.SetArray(*Section, *Property->GetName(), Elements, Filename);
				continue;
			}
			FString Text;
			Property->ExportTextItem_Direct(Text, Value, nullptr, Object, PPF_ConfigOnly);
			Config.SetString(*Section, *Property->GetName(), *Text, Filename);
		}
	}
}

// ConfigClass decides the property list, section and file, but the values land in this object, so
// it must be this object's class or one of its bases for the property offsets to fit. Class
// default objects of CLASS_Config classes are loaded this way before PostInitProperties, and new
// instances then copy their values.
void UObject::LoadConfig(UClass* ConfigClass, const TCHAR* Filename)
{
	const UClass* Class = ConfigClass ? ConfigClass : GetClass();
	if (!Class->HasAnyClassFlags(CLASS_Config)) { return; }
	const FString File = Filename ? FString(Filename) : Class->GetConfigName();
	for (const FProperty* Property : Class->GetProperties())
	{
		if (!IsSaved(Property, CPF_Config)) { continue; }
		const FString Section = SectionFor(Class, Property);
		void* Value = Property->ContainerPtrToValuePtr<void>(this);
		if (const FArrayProperty* Array = dynamic_cast<const FArrayProperty*>(Property))
		{
			// Without this test a missing key would empty the array below; with it the current
			// elements stay.
			if (!GConfig->DoesKeyExist(*Section, *Property->GetName(), File)) { continue; }
			TArray<FString> Elements;
			GConfig->GetArray(*Section, *Property->GetName(), Elements, File);
			const UE::CoreUObject::FScriptArrayOps& Ops = Array->GetArrayOps();
			// The configured list replaces the current elements instead of being appended to them.
			Ops.Resize(Value, 0);
			for (const FString& Element : Elements)
			{
				const int32 Index = Ops.Num(Value);
				// The import needs a constructed element to write into, so the array grows first
				// and shrinks back on failure. With three texts of which the second does not fit,
				// the size goes 1, 2, back to 1, then 2, leaving the first and third.
				Ops.Resize(Value, Index + 1);
				// An element of the wrong shape is left out; the others load.
				if (!ImportWhole(Array->Inner, Element, Ops.GetElement(Value, Index))) { Ops.Resize(Value, Index); }
			}
			continue;
		}
		FString Text;
		if (!GConfig->GetString(*Section, *Property->GetName(), Text, File)) { continue; }
		if (!ImportWhole(Property, Text, Value))
		{
			UE_LOG(LogConfig, Verbose, TEXT("Skipping %s in [%s] of %s: the value does not fit its type"), *Property->GetName(), *Section, *File);
		}
	}
}

void UObject::SaveConfig(EPropertyFlags RequiredPropertyFlags, const TCHAR* Filename, FConfigCacheIni* Config, bool bAllowCopyToDefaultObject)
{
	FConfigCacheIni& Cache = Config ? *Config : *GConfig;
	const UClass* Class = GetClass();
	const FString File = Filename ? FString(Filename) : Class->GetConfigName();
	WriteProperties(this, Class, RequiredPropertyFlags, Cache, File);
	// A failed write is only logged: the cache keeps the new values and the copy to the default
	// object below still happens.
	if (!Cache.FlushFile(File)) { UE_LOG(LogConfig, Warning, TEXT("Cannot write %s"), *Cache.GetConfigFilename(*File)); }

	// What an instance saves becomes what new instances start from.
	if (bAllowCopyToDefaultObject && !HasAnyFlags(RF_ClassDefaultObject))
	{
		// Passing false avoids making a default object merely to copy into it. Instances that
		// already exist are not touched.
		if (UObject* Defaults = Class->GetDefaultObject(false))
		{
			for (const FProperty* Property : Class->GetProperties())
			{
				if (IsSaved(Property, RequiredPropertyFlags))
				{
					Property->CopyCompleteValue(Property->ContainerPtrToValuePtr<void>(Defaults), Property->ContainerPtrToValuePtr<void>(this));
				}
			}
		}
	}
}

// Unlike SaveConfig, this reports failure to the caller and leaves the class default object alone.
bool UObject::TryUpdateDefaultConfigFile(const FString& SpecificFileLocation, bool bWarnIfFail)
{
	const FString File = SpecificFileLocation.IsEmpty() ? GetDefaultConfigFilename() : SpecificFileLocation;
	const FString Path = GConfig->GetConfigFilename(*File);
	// Tested before anything is written, so a refused update leaves the cached values unchanged as
	// well.
	if (IFileManager::Get().FileExists(*Path) && IFileManager::Get().IsReadOnly(*Path))
	{
		if (bWarnIfFail) { UE_LOG(LogConfig, Warning, TEXT("Cannot update %s: the file is read-only"), *Path); }
		return false;
	}
	WriteProperties(this, GetClass(), CPF_Config, *GConfig, File);
	if (!GConfig->FlushFile(File))
	{
		if (bWarnIfFail) { UE_LOG(LogConfig, Warning, TEXT("Cannot update %s"), *Path); }
		return false;
	}
	return true;
}

FString UObject::GetDefaultConfigFilename() const
{
	return FConfigCacheIni::GetDefaultConfigFilename(*GetClass()->ClassConfigName.ToString());
}
