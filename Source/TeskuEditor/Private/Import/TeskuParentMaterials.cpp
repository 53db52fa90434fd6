/*
 * Finds the parent material for each kind of instance, checks which parameters it offers, and can
 * copy the plug-in's masters into the project. LoadConfiguredParent reads the project settings
 * live, and ResolveParentMaterial falls back to a master when it yields nothing.
 * ListMissingParameters compares a parent with the role table, and DescribeParentMaterials runs
 * that check over the three kinds for a report. CopyMastersIntoProject changes the same settings,
 * in a fixed order: check, duplicate, save, write the settings, broadcast; a failure after
 * duplication takes the copies away again.
 */
#include "TeskuMaterialBuilder.h"

#include "Dom/JsonValue.h"
#include "EditorAssetSubsystem.h"
#include "MaterialEditingLibrary.h"
#include "Materials/Material.h"
#include "Materials/MaterialInterface.h"
#include "Misc/PackageName.h"
#include "Settings/TeskuProjectSettings.h"
#include "TeskuAssetPackages.h"
#include "Templates/Casts.h"
#include "UObject/SoftObjectPath.h"

namespace Tesku::Private::ParentMaterials
{
	// The values index the four-element array of names in ListMissingParameters, so a new type
	// needs a larger array there, its own query and its own word in TypeWord.
	enum class EParameterType : uint8 { Texture, Vector, Scalar, StaticSwitch };

	// One parameter the plug-in sets: the name the project gives it, the type the parent must
	// offer it as, and whether it matters for displaced use alone.
	struct FRole
	{
		FName Name;
		EParameterType Type;
		bool bDisplacedOnly;
	};

	// Builds the table anew from the names passed in, so a changed setting takes effect at the
	// next call. The order here is the order in which missing parameters are reported.
	TArray<FRole> RolesOf(const FTeskuMaterialParameterNames& Names)
	{
		return {
			{Names.BaseColor, EParameterType::Texture, false},
			{Names.Orm, EParameterType::Texture, false},
			{Names.Metallic, EParameterType::Texture, false},
			{Names.Roughness, EParameterType::Texture, false},
			{Names.Normal, EParameterType::Texture, false},
			{Names.Height, EParameterType::Texture, true},
			{Names.BaseColorTint, EParameterType::Vector, false},
			{Names.Specular, EParameterType::Scalar, false},
			{Names.MetallicScale, EParameterType::Scalar, false},
			{Names.RoughnessScale, EParameterType::Scalar, false},
			{Names.UseOrm, EParameterType::StaticSwitch, false},
			{Names.UseSpecularMap, EParameterType::StaticSwitch, false},
		};
	}

	const TCHAR* TypeWord(EParameterType Type)
	{
		switch (Type)
		{
		case EParameterType::Texture: return TEXT("texture");
		case EParameterType::Vector: return TEXT("vector");
		case EParameterType::Scalar: return TEXT("scalar");
		default: return TEXT("static switch");
		}
	}

	// The word serves both as the "kind" value of the report and inside its problem messages.
	const TCHAR* KindWord(ETeskuParentKind Kind)
	{
		switch (Kind)
		{
		case ETeskuParentKind::Displaced: return TEXT("displaced");
		case ETeskuParentKind::Atlas: return TEXT("atlas");
		default: return TEXT("base");
		}
	}

	// Returns a reference into the settings object, not a copy, so a later change of the setting
	// shows through it.
	const FSoftObjectPath& SettingOf(const UTeskuProjectSettings& Settings, ETeskuParentKind Kind)
	{
		switch (Kind)
		{
		case ETeskuParentKind::Displaced: return Settings.DisplacedParentMaterial;
		case ETeskuParentKind::Atlas: return Settings.AtlasParentMaterial;
		default: return Settings.ParentMaterial;
		}
	}

	// Accepts the empty string, since the loop then finds nothing to refuse;
	// CopyMastersIntoProject replaces an empty prefix before it asks. Letters outside ASCII, such
	// as accented ones, are refused.
	bool IsAsciiNamePart(const FString& Text)
	{
		for (const TCHAR Char : Text)
		{
			const bool bOk = (Char >= 'a' && Char <= 'z') || (Char >= 'A' && Char <= 'Z') || (Char >= '0' && Char <= '9') || Char == '_' || Char == '-';
			if (!bOk)
			{
				return false;
			}
		}
		return true;
	}

	/** The longest prefix: "M_<prefix>_Base_Displaced.uasset", and the temporary files a save
	 *  writes beside it, stay far below the file system's 255 bytes. */
	constexpr int32 MaxPrefixLength = 64;

	/** Takes the copies away again: nothing of a failed copy stays in memory or on disk. */
	void RemoveCopies(UEditorAssetSubsystem& Assets, std::initializer_list<UObject*> Made)
	{
		for (UObject* Copy : Made)
		{
			// The caller passes both copies even when just one of the duplications worked, so null
			// entries are expected here.
			if (!Copy) { continue; }
			Assets.DeleteLoadedAsset(Copy);
			FTeskuAssetPackages::MoveAside(Copy);
		}
	}

	/** A folder of this project's content that assets can be written to. */
	bool IsWritableProjectFolder(const FString& Folder)
	{
		// The name must be valid before its mount point means anything; read-only and in-memory
		// paths are refused because a copy could not be saved there.
		if (!FPackageName::IsValidLongPackageName(Folder) || FPackageName::IsReadOnlyPath(Folder) || FPackageName::IsInMemoryPath(Folder))
		{
			return false;
		}
		// The mount point is the first part of the path without slashes: "/Game/Materials" gives
		// "Game", which is compared with the refused roots. Case is ignored, so "/engine/X" is
		// refused like "/Engine/X".
		const FString Root = FPackageName::GetPackageMountPoint(Folder).ToString();
		for (const TCHAR* Refused : {TEXT("Engine"), TEXT("Temp"), TEXT("Tesku"), TEXT("Script")})
		{
			if (Root.Equals(Refused, ESearchCase::IgnoreCase))
			{
				return false;
			}
		}
		return true;
	}
}

const FTeskuMaterialParameterNames& FTeskuMaterialBuilder::GetMaterialSettings()
{
	return UTeskuProjectSettings::Get().ParameterNames;
}

bool FTeskuMaterialBuilder::IsPluginMaster(const UObject* Object)
{
	// The closing slash of the prefix matters: a sibling folder such as "/Tesku/MaterialsOld/"
	// does not match.
	return Object && Object->GetPathName().StartsWith(TEXT("/Tesku/Materials/"), ESearchCase::IgnoreCase);
}

UMaterialInterface* FTeskuMaterialBuilder::LoadConfiguredParent(ETeskuParentKind Kind, FString* OutPath)
{
	const FSoftObjectPath& Setting = Tesku::Private::ParentMaterials::SettingOf(UTeskuProjectSettings::Get(), Kind);
	// Filled before any early return, so a caller can tell an unset parent (empty text) from one
	// that is set but does not load.
	if (OutPath)
	{
		*OutPath = Setting.ToString();
	}
	const FString Package = Setting.GetLongPackageName();
	// A stale path costs no load attempt and no load error.
	if (Package.IsEmpty() || !FPackageName::DoesPackageExist(Package))
	{
		return nullptr;
	}
	// The path may name an asset of another type; the cast then gives null, the same result as a
	// failed load.
	UMaterialInterface* Parent = Cast<UMaterialInterface>(Setting.TryLoad());
	return Parent && IsValid(Parent) ? Parent : nullptr;
}

UMaterialInterface* FTeskuMaterialBuilder::ResolveParentMaterial(ETeskuParentKind Kind, TArray<FString>& Warnings)
{
	FString Path;
	if (UMaterialInterface* Configured = LoadConfiguredParent(Kind, &Path))
	{
		return Configured;
	}
	// An empty path means that nothing is configured, which is a normal state and gets no warning;
	// a path that is set but unusable gets one.
	if (!Path.IsEmpty())
	{
		Warnings.Add(FString::Printf(TEXT("The parent material in Project Settings > Tesku > Materials (%s) does not load: Tesku's own master is used."), *Path));
	}
	// Just the displaced kind takes the displaced master; the atlas kind shares the base master.
	return EnsureMasterMaterial(Warnings, Kind == ETeskuParentKind::Displaced);
}

// A null parent gives an empty list, which looks the same as a parent with nothing missing, so
// callers must test the parent themselves.
TArray<FString> FTeskuMaterialBuilder::ListMissingParameters(UMaterialInterface* Parent, bool bDisplacedUse)
{
	using namespace Tesku::Private::ParentMaterials;
	TArray<FString> Missing;
	if (!Parent)
	{
		return Missing;
	}
	// One list of names per parameter type, indexed by EParameterType.
	TArray<FName> ByType[4];
	UMaterialEditingLibrary::GetTextureParameterNames(Parent, ByType[int32(EParameterType::Texture)]);
	UMaterialEditingLibrary::GetVectorParameterNames(Parent, ByType[int32(EParameterType::Vector)]);
	UMaterialEditingLibrary::GetScalarParameterNames(Parent, ByType[int32(EParameterType::Scalar)]);
	UMaterialEditingLibrary::GetStaticSwitchParameterNames(Parent, ByType[int32(EParameterType::StaticSwitch)]);
	for (const FRole& Role : RolesOf(GetMaterialSettings()))
	{
		// A name cleared to None means the project does not want that parameter set, so its
		// absence is no problem. The height role is passed over unless the parent is meant for
		// displacement.
		if ((Role.bDisplacedOnly && !bDisplacedUse) || Role.Name.IsNone())
		{
			continue;
		}
		// Looks in the list of the role's own type alone: a scalar parameter that bears the name
		// expected for a texture still counts as missing.
		if (!ByType[int32(Role.Type)].Contains(Role.Name))
		{
			Missing.Add(FString::Printf(TEXT("%s (%s)"), *Role.Name.ToString(), TypeWord(Role.Type)));
		}
	}
	return Missing;
}

// Each kind yields one entry, and what is wrong with it is also collected in Problems, from which
// "ok" and "message" follow. The call is not purely a query: for an unset kind it goes through
// EnsureMasterMaterial, which can make or rebuild the master and save it.
TSharedRef<FJsonObject> FTeskuMaterialBuilder::DescribeParentMaterials()
{
	using namespace Tesku::Private::ParentMaterials;
	TArray<FString> Problems;
	TArray<TSharedPtr<FJsonValue>> Parents;
	for (const ETeskuParentKind Kind : {ETeskuParentKind::Base, ETeskuParentKind::Displaced, ETeskuParentKind::Atlas})
	{
		FString Path;
		UMaterialInterface* Parent = LoadConfiguredParent(Kind, &Path);
		// Tells an unset parent from a set one by the path, not by the load result. A set parent
		// that does not load is therefore reported as a problem and not replaced by a master,
		// unlike in ResolveParentMaterial.
		const bool bTesku = Path.IsEmpty();
		FString ParentName;
		if (bTesku)
		{
			// Warnings from making the master are dropped; the report carries just its own
			// findings.
			TArray<FString> Ignored;
			const bool bDisplaced = Kind == ETeskuParentKind::Displaced;
			Parent = EnsureMasterMaterial(Ignored, bDisplaced);
			ParentName = bDisplaced ? DisplacedMasterName : BaseMasterName;
		}
		else
		{
			// Takes the object name out of the full path: "/Game/Mats/M_A.M_A" gives "M_A" for the
			// message.
			ParentName = FPackageName::ObjectPathToObjectName(Path);
		}
		const TSharedRef<FJsonObject> Entry = MakeShared<FJsonObject>();
		Entry->SetStringField(TEXT("kind"), KindWord(Kind));
		Entry->SetBoolField(TEXT("tesku"), bTesku);
		Entry->SetStringField(TEXT("path"), bTesku ? FString(TEXT("Tesku's own")) : Path);
		TArray<FString> Missing;
		if (!bTesku && !Parent)
		{
			Entry->SetBoolField(TEXT("loads"), false);
			Problems.Add(FString::Printf(TEXT("the %s parent %s does not load"), KindWord(Kind), *Path));
		}
		else if (Parent)
		{
			Entry->SetBoolField(TEXT("loads"), true);
			// The height parameter is asked for the displaced kind alone, so a base or atlas
			// parent without it still passes.
			Missing = ListMissingParameters(Parent, Kind == ETeskuParentKind::Displaced);
			if (!Missing.IsEmpty())
			{
				Problems.Add(FString::Printf(TEXT("the %s parent %s has no %s"), KindWord(Kind), *ParentName, *FString::Join(Missing, TEXT(", "))));
			}
		}
		TArray<TSharedPtr<FJsonValue>> MissingValues;
		for (const FString& MissingEntry : Missing)
		{
			MissingValues.Add(MakeShared<FJsonValueString>(MissingEntry));
		}
		Entry->SetArrayField(TEXT("missing"), MissingValues);
		Parents.Add(MakeShared<FJsonValueObject>(Entry));
	}
	const TSharedRef<FJsonObject> Report = MakeShared<FJsonObject>();
	Report->SetArrayField(TEXT("parents"), Parents);
	Report->SetBoolField(TEXT("ok"), Problems.IsEmpty());
	Report->SetStringField(TEXT("message"), Problems.IsEmpty()
		? FString(TEXT("The parent materials have every parameter Tesku sets."))
		: FString::Printf(TEXT("Tesku cannot set everything: %s. Map those names in Project Settings > Tesku > Materials > Parameter names, or clear a name the parent has nothing for."),
			*FString::Join(Problems, TEXT("; "))));
	return Report;
}

// Refuses bad input and existing targets before it creates a copy. From the duplication on, each
// failure path calls RemoveCopies, so a retry with the same folder and prefix is not stopped by
// leftovers.
TValueOrError<TSharedRef<FJsonObject>, FTeskuError> FTeskuMaterialBuilder::CopyMastersIntoProject(const FString& InFolder, const FString& InPrefix)
{
	using namespace Tesku::Private::ParentMaterials;
	const FString Folder = InFolder.IsEmpty() ? FTeskuAssetPackages::JoinPackagePath(UTeskuProjectSettings::Get().ContentRoot, TEXT("Materials")) : InFolder;
	const FString Prefix = InPrefix.IsEmpty() ? FString(TEXT("Studio")) : InPrefix;
	// Checked before anything is made: the names go into package paths and the settings file.
	if (!IsWritableProjectFolder(Folder))
	{
		return MakeError(FTeskuError::InvalidParams(FString::Printf(TEXT("%s is not a writable content folder of this project."), *Folder)));
	}
	if (!IsAsciiNamePart(Prefix))
	{
		return MakeError(FTeskuError::InvalidParams(FString::Printf(TEXT("The prefix '%s' may hold only ASCII letters, digits, '_' and '-'."), *Prefix)));
	}
	// The prefix is pure ASCII by now, so characters equal bytes. At 64 characters the longer file
	// name has 2 + 64 + 15 + 7 = 88 bytes: "M_", the prefix, "_Base_Displaced" and ".uasset".
	if (Prefix.Len() > MaxPrefixLength)
	{
		return MakeError(FTeskuError::InvalidParams(FString::Printf(TEXT("The prefix may be at most %d characters long, so the file names fit."), MaxPrefixLength)));
	}
	TArray<FString> Ignored;
	UMaterial* Base = EnsureMasterMaterial(Ignored, false);
	UMaterial* Displaced = EnsureMasterMaterial(Ignored, true);
	UEditorAssetSubsystem* Assets = FindAssetSubsystem();
	if (!Base || !Displaced || !Assets)
	{
		return MakeError(FTeskuError::Internal(TEXT("Tesku's master materials could not be made, so there is nothing to copy.")));
	}
	const FString BasePath = FTeskuAssetPackages::JoinPackagePath(Folder, FString::Printf(TEXT("M_%s_Base"), *Prefix));
	const FString DisplacedPath = FTeskuAssetPackages::JoinPackagePath(Folder, FString::Printf(TEXT("M_%s_Base_Displaced"), *Prefix));
	// Both targets are tested before either copy is made, so a clash on the second name does not
	// leave the first one behind.
	for (const FString& Path : {BasePath, DisplacedPath})
	{
		if (Assets->DoesAssetExist(Path))
		{
			return MakeError(FTeskuError::Service(FString::Printf(TEXT("%s already exists: give another prefix or folder, or set it as the parent yourself."), *Path),
				TEXT("exists")));
		}
	}
	UObject* BaseCopy = Assets->DuplicateLoadedAsset(Base, BasePath);
	UObject* DisplacedCopy = Assets->DuplicateLoadedAsset(Displaced, DisplacedPath);
	if (!BaseCopy || !DisplacedCopy)
	{
		// Half a copy would refuse the next try as "exists": what was made goes again.
		RemoveCopies(*Assets, {BaseCopy, DisplacedCopy});
		return MakeError(FTeskuError::Internal(FString::Printf(TEXT("Could not copy Tesku's masters into %s."), *Folder)));
	}
	// The settings may only name parents that are on disk.
	const FString NotSaved = FString::Printf(TEXT("Could not save Tesku's masters into %s; the project's parent materials are unchanged."), *Folder);
	// The false asks for a save whether or not the packages are marked dirty.
	if (!Assets->SaveLoadedAssets({BaseCopy, DisplacedCopy}, false))
	{
		RemoveCopies(*Assets, {BaseCopy, DisplacedCopy});
		return MakeError(FTeskuError::Service(NotSaved, TEXT("save_failed")));
	}
	UTeskuProjectSettings* Settings = GetMutableDefault<UTeskuProjectSettings>();
	// Kept so the settings in memory can go back to their earlier parents if the config file
	// cannot be written.
	const FSoftObjectPath OldParent = Settings->ParentMaterial;
	const FSoftObjectPath OldDisplaced = Settings->DisplacedParentMaterial;
	// The new paths go into the settings object first because the config file is written from its
	// current values. The atlas parent is left as it is.
	Settings->ParentMaterial = FSoftObjectPath(BaseCopy);
	Settings->DisplacedParentMaterial = FSoftObjectPath(DisplacedCopy);
	if (!Settings->TryUpdateDefaultConfigFile())
	{
		// The old parents are restored before the copies are removed, so the settings do not name
		// assets that are being deleted.
		Settings->ParentMaterial = OldParent;
		Settings->DisplacedParentMaterial = OldDisplaced;
		RemoveCopies(*Assets, {BaseCopy, DisplacedCopy});
		return MakeError(FTeskuError::Service(NotSaved, TEXT("save_failed")));
	}
	// Sent once the copies are saved and the settings are written, so listeners that read the
	// settings find the new parents.
	UTeskuProjectSettings::OnMaterialSettingsChanged().Broadcast();

	const TSharedRef<FJsonObject> Result = MakeShared<FJsonObject>();
	Result->SetStringField(TEXT("base"), BaseCopy->GetPathName());
	Result->SetStringField(TEXT("displaced"), DisplacedCopy->GetPathName());
	Result->SetStringField(TEXT("folder"), Folder);
	Result->SetStringField(TEXT("message"), FString::Printf(TEXT("Tesku's masters are copied to %s and are now this project's parent materials: edit them as you like. Instances made before keep Tesku's until they are imported or made again."), *Folder));
	return MakeValue(Result);
}
