// set_material_params and create_material_instance: values checked in full before any is set, and
// new instances of the project's base parent.
#include "Commands/TeskuMaterialToolOps.h"

#include "AssetToolsModule.h"
#include "Commands/TeskuCommandHelpers.h"
#include "Commands/TeskuControlTools.h"
#include "Commands/TeskuParams.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "Engine/Texture.h"
#include "Factories/MaterialInstanceConstantFactoryNew.h"
#include "Import/TeskuMaterialBuilder.h"
#include "MaterialEditingLibrary.h"
#include "Materials/MaterialInstanceConstant.h"
#include "Misc/PackageName.h"
#include "Templates/Casts.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"

namespace Tesku::Private::MaterialInstanceTools
{
	// Used only for the wording of the not-found error when the caller gave no parent. The parent
	// itself comes from ResolveParentMaterial, so changing this path changes the message and not
	// the material used.
	const TCHAR* const MasterMaterial = TEXT("/Tesku/Materials/M_Tesku_Base");

	// The values index KindWords through a cast to int32, so both lists must keep the same order.
	// A kind added here also needs its word, an entry in Kinds and a case in ParameterNames,
	// FitsKind and SetValue.
	enum class EKind : uint8 { Scalar, Vector, Texture, Switch };
	// These words are the keys read from the request as well as the prefixes in labels and errors.
	// They must therefore match the property names that set_material_params declares in its
	// schema.
	const TCHAR* const KindWords[] = {TEXT("scalar"), TEXT("vector"), TEXT("texture"), TEXT("switch")};
	constexpr EKind Kinds[] = {EKind::Scalar, EKind::Vector, EKind::Texture, EKind::Switch};

	// Asks the editing library for one kind at a time, because each kind has its own query. An
	// empty array means that the material has no parameters of that kind.
	TArray<FName> ParameterNames(UMaterialInterface* Material, EKind Kind)
	{
		TArray<FName> Names;
		switch (Kind)
		{
		case EKind::Scalar: UMaterialEditingLibrary::GetScalarParameterNames(Material, Names); break;
		case EKind::Vector: UMaterialEditingLibrary::GetVectorParameterNames(Material, Names); break;
		case EKind::Texture: UMaterialEditingLibrary::GetTextureParameterNames(Material, Names); break;
		case EKind::Switch: UMaterialEditingLibrary::GetStaticSwitchParameterNames(Material, Names); break;
		}
		return Names;
	}

	// Returns null for a missing value, one that is not a string, or a path that does not load as
	// a texture. The load flags keep a failed load out of the log, since the caller reports it in
	// its own error.
	UTexture* LoadTexture(const TSharedPtr<FJsonValue>& Value)
	{
		FString Path;
		if (!Value.IsValid() || !Value->TryGetString(Path)) { return nullptr; }
		return LoadObject<UTexture>(nullptr, *TeskuCommands::ToObjectPath(Path), nullptr, LOAD_NoWarn | LOAD_Quiet);
	}

	// Tries the same conversion that SetValue will make later and throws the converted value away.
	// A texture is really loaded here, so a path that leads nowhere is refused before the instance
	// is touched.
	bool FitsKind(const TSharedPtr<FJsonValue>& Value, EKind Kind)
	{
		double Number = 0.0;
		bool bFlag = false;
		FLinearColor Colour;
		switch (Kind)
		{
		// TryGetNumber also accepts a string that holds a number, so "0.5" passes as 0.5.
		case EKind::Scalar: return Value.IsValid() && Value->TryGetNumber(Number);
		case EKind::Vector: return TeskuCommands::ParseColor(Value, Colour);
		case EKind::Texture: return LoadTexture(Value) != nullptr;
		case EKind::Switch: return Value.IsValid() && Value->TryGetBool(bFlag);
		}
		return false;
	}

	/** One value to set: its kind, the instance's parameter name and the field as the caller wrote it. */
	struct FValueToSet
	{
		EKind Kind;
		FName Parameter;
		FString Field;
		TSharedPtr<FJsonValue> Value;
	};

	// Relies on FitsKind having accepted the entry: Value is dereferenced without a check and the
	// result of ParseColor is ignored. The return value is the library's own answer.
	bool SetValue(UMaterialInstanceConstant* Instance, const FValueToSet& Entry)
	{
		switch (Entry.Kind)
		{
		case EKind::Scalar:
			return UMaterialEditingLibrary::SetMaterialInstanceScalarParameterValue(Instance, Entry.Parameter, (float)Entry.Value->AsNumber(), GlobalParameter);
		case EKind::Vector:
		{
			FLinearColor Colour;
			TeskuCommands::ParseColor(Entry.Value, Colour);
			return UMaterialEditingLibrary::SetMaterialInstanceVectorParameterValue(Instance, Entry.Parameter, Colour, GlobalParameter);
		}
		case EKind::Texture:
			return UMaterialEditingLibrary::SetMaterialInstanceTextureParameterValue(Instance, Entry.Parameter, LoadTexture(Entry.Value), GlobalParameter);
		case EKind::Switch:
		{
			bool bFlag = false;
			Entry.Value->TryGetBool(bFlag);
			// The last argument stops the library from updating the instance after each switch.
			// SetMaterialParams makes one update after all values instead, so three switches do
			// not cost three updates.
			return UMaterialEditingLibrary::SetMaterialInstanceStaticSwitchParameterValue(Instance, Entry.Parameter, bFlag, GlobalParameter, false);
		}
		}
		return false;
	}

	// Builds labels such as "scalar.Roughness", grouped by kind in the order of Kinds. The part
	// before the dot is the object in which set_material_params expects the name.
	TArray<FString> ParameterLabels(UMaterialInterface* Material)
	{
		TArray<FString> Labels;
		for (const EKind Kind : Kinds)
		{
			for (const FName& Name : ParameterNames(Material, Kind)) { Labels.Add(FString::Printf(TEXT("%s.%s"), KindWords[(int32)Kind], *Name.ToString())); }
		}
		return Labels;
	}
}

// Works in two passes. The first matches every field to a parameter and tests its value, returning
// at the first mismatch; the second writes the collected entries. Because nothing is written
// during the first pass, a request with one bad field leaves the instance as it was.
FTeskuCommandResult TeskuMaterialTools::SetMaterialParams(const TSharedPtr<FJsonObject>& Params)
{
	using namespace Tesku::Private::MaterialInstanceTools;
	const FString Path = FTeskuParams::Str(Params, TEXT("material_path"), FString());
	// Loading by the instance class makes a plain material come back as null, which is why the
	// error explains where parameters can be set.
	UMaterialInstanceConstant* Instance = LoadObject<UMaterialInstanceConstant>(nullptr, *TeskuCommands::ToObjectPath(Path), nullptr, LOAD_NoWarn | LOAD_Quiet);
	if (!Instance)
	{
		return MakeError(TeskuCommands::MakeNotFound(FString::Printf(
			TEXT("No material instance at %s (parameters are set on instances, not on materials; create_material_instance makes one)."), *Path)));
	}

	TArray<FValueToSet> ToSet;
	for (const EKind Kind : Kinds)
	{
		const TSharedPtr<FJsonObject> Values = FTeskuParams::Obj(Params, KindWords[(int32)Kind]);
		if (!Values.IsValid()) { continue; }
		const TArray<FName> Names = ParameterNames(Instance, Kind);
		for (const auto& Field : Values->Values)
		{
			const FName Wanted(*Field.Key);
			// Matching ignores case, but the entry keeps the instance's own spelling for the
			// library and the caller's for the answer. A field "roughness" finds "Roughness", sets
			// that parameter and is reported as "scalar.roughness".
			const FName* Parameter = Names.FindByPredicate([&Wanted](const FName& Name) { return Name.IsEqual(Wanted, ESearchCase::IgnoreCase); });
			if (!Parameter)
			{
				TArray<FString> Known;
				for (const FName& Name : Names) { Known.Add(Name.ToString()); }
				return MakeError(TeskuCommands::MakeInvalidParams(FString::Printf(TEXT("%s has no %s parameter '%s'; it has: %s"), *Instance->GetName(),
					KindWords[(int32)Kind], *Field.Key, Known.IsEmpty() ? TEXT("none") : *FString::Join(Known, TEXT(", ")))));
			}
			if (!FitsKind(Field.Value, Kind))
			{
				return MakeError(TeskuCommands::MakeInvalidParams(FString::Printf(
					TEXT("%s.%s has the wrong kind of value (scalar: number, vector: [r, g, b(, a)] or \"#rrggbb\", texture: an existing texture's content path, switch: true/false)."),
					KindWords[(int32)Kind], *Field.Key)));
			}
			ToSet.Add({Kind, *Parameter, Field.Key, Field.Value});
		}
	}
	// Reached when no kind was given and also when the given objects were empty, such as "scalar":
	// {}.
	if (ToSet.IsEmpty()) { return MakeError(TeskuCommands::MakeInvalidParams(TEXT("Give scalar, vector, texture or switch values."))); }

	// Has to come before the first write, because it records the state that undo goes back to.
	Instance->Modify();
	TArray<FString> Set;
	for (const FValueToSet& Entry : ToSet)
	{
		// Lists an entry only if SetValue returned true for it, so the answer can be shorter than
		// the request.
		if (SetValue(Instance, Entry)) { Set.Add(FString::Printf(TEXT("%s.%s"), KindWords[(int32)Entry.Kind], *Entry.Field)); }
	}
	// Runs once after the loop, so that the switches, which were set without an update, take
	// effect together with the other values.
	UMaterialEditingLibrary::UpdateMaterialInstance(Instance);
	(void)Instance->MarkPackageDirty();
	TSharedPtr<FJsonObject> Result = MakeShared<FJsonObject>();
	Result->SetStringField(TEXT("material_path"), Instance->GetPathName());
	Result->SetField(TEXT("set"), TeskuCommands::StringsToJson(Set));
	return MakeValue(Result);
}

// Checks name, folder, parent and a free path in that order, before anything is created. Values
// are not set here; the answer lists the parameters that a following set_material_params call can
// use.
FTeskuCommandResult TeskuMaterialTools::CreateMaterialInstance(const TSharedPtr<FJsonObject>& Params)
{
	using namespace Tesku::Private::MaterialInstanceTools;
	const FString Name = FTeskuParams::Str(Params, TEXT("name"), FString());
	if (!TeskuCommands::IsSafeName(Name)) { return MakeError(TeskuCommands::MakeInvalidParams(TEXT("name must be letters, digits, '_' or '-'."))); }
	FString Folder = FTeskuParams::Str(Params, TEXT("folder"), TeskuCommands::GetTeskuContentRoot() + TEXT("/Materials"));
	// Drops one trailing slash, so "/Game/Materials/" and the name "MI_Oak" give
	// "/Game/Materials/MI_Oak" and not a path with a double slash.
	Folder.RemoveFromEnd(TEXT("/"));
	if (!TeskuCommands::IsSafeContentPath(Folder))
	{
		return MakeError(TeskuCommands::MakeInvalidParams(FString::Printf(TEXT("%s is not a content folder like /Game/Materials."), *Folder)));
	}

	const FString ParentPath = FTeskuParams::Str(Params, TEXT("parent"), FString());
	// The parent's warnings (a configured parent that does not load, a master that cannot be saved) leave a usable parent.
	TArray<FString> ParentWarnings;
	// A parent that the caller names must load; there is no fallback to the base. It may be a
	// material or another instance, since both are material interfaces.
	UMaterialInterface* Parent = ParentPath.IsEmpty()
		? FTeskuMaterialBuilder::ResolveParentMaterial(ETeskuParentKind::Base, ParentWarnings)
		: LoadObject<UMaterialInterface>(nullptr, *TeskuCommands::ToObjectPath(ParentPath), nullptr, LOAD_NoWarn | LOAD_Quiet);
	if (!Parent)
	{
		return MakeError(TeskuCommands::MakeNotFound(FString::Printf(TEXT("No parent material at %s."), ParentPath.IsEmpty() ? MasterMaterial : *ParentPath)));
	}

	const FString PackageName = Folder + TEXT("/") + Name;
	// FindPackage sees a package that is in memory but perhaps not saved yet, and DoesPackageExist
	// one that is on disk but not loaded. Either alone would miss the other case.
	if (FindPackage(nullptr, *PackageName) || FPackageName::DoesPackageExist(PackageName))
	{
		return MakeError(TeskuCommands::MakeError(FString::Printf(TEXT("%s already exists."), *PackageName), TEXT("exists")));
	}
	UMaterialInstanceConstantFactoryNew* Factory = NewObject<UMaterialInstanceConstantFactoryNew>(GetTransientPackage());
	// The factory reads the parent while it creates the instance, so it must be set before
	// CreateAsset.
	Factory->InitialParent = Parent;
	UMaterialInstanceConstant* Instance =
		Cast<UMaterialInstanceConstant>(FAssetToolsModule::GetModule().CreateAsset(Name, Folder, UMaterialInstanceConstant::StaticClass(), Factory));
	if (!Instance) { return MakeError(TeskuCommands::MakeError(FString::Printf(TEXT("%s could not be created."), *PackageName), TEXT("create_failed"))); }

	TSharedPtr<FJsonObject> Result = MakeShared<FJsonObject>();
	Result->SetStringField(TEXT("asset_path"), Instance->GetPathName());
	Result->SetStringField(TEXT("parent"), Parent->GetPathName());
	// Read from the new instance, which takes its parameters from the parent.
	Result->SetField(TEXT("parameters"), TeskuCommands::StringsToJson(ParameterLabels(Instance)));
	return MakeValue(Result);
}
