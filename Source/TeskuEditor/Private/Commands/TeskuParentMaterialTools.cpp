// The parent-material tools: the three parents and the parameter names the material builder uses,
// changed all at once or not at all, the copy of the plug-in's masters into the project, and the two
// editor hooks (the settings' copy button and a warning when the settings stop working).
#include "TeskuEditorCommands.h"

#include "Commands/TeskuCommandBuilder.h"
#include "Commands/TeskuCommandHelpers.h"
#include "Commands/TeskuCommandRegistry.h"
#include "Commands/TeskuParams.h"
#include "Commands/TeskuSchema.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "Import/TeskuMaterialBuilder.h"
#include "Materials/MaterialInterface.h"
#include "Misc/PackageName.h"
#include "Notices/TeskuNotices.h"
#include "Settings/TeskuProjectSettings.h"
#include "TeskuLog.h"

namespace Tesku::Private::ParentMaterialTools
{
	FTeskuSchemaProperty Prop(const TCHAR* Name, const TSharedPtr<FJsonObject>& Schema) { return MakeTuple(FString(Name), Schema); }

	// Ties the name agents see to a member pointer, so that State and SetParentMaterial both walk
	// one table. A parameter missing from NameFields is neither reported nor settable, even if the
	// settings struct has it.
	struct FNameField
	{
		const TCHAR* Name;
		FName FTeskuMaterialParameterNames::*Member;
	};

	// In the struct's order, which is the order agents see them in.
	const FNameField NameFields[] = {
		{TEXT("BaseColor"), &FTeskuMaterialParameterNames::BaseColor},
		{TEXT("Orm"), &FTeskuMaterialParameterNames::Orm},
		{TEXT("Metallic"), &FTeskuMaterialParameterNames::Metallic},
		{TEXT("Roughness"), &FTeskuMaterialParameterNames::Roughness},
		{TEXT("Normal"), &FTeskuMaterialParameterNames::Normal},
		{TEXT("Height"), &FTeskuMaterialParameterNames::Height},
		{TEXT("BaseColorTint"), &FTeskuMaterialParameterNames::BaseColorTint},
		{TEXT("Specular"), &FTeskuMaterialParameterNames::Specular},
		{TEXT("MetallicScale"), &FTeskuMaterialParameterNames::MetallicScale},
		{TEXT("RoughnessScale"), &FTeskuMaterialParameterNames::RoughnessScale},
		{TEXT("UseOrm"), &FTeskuMaterialParameterNames::UseOrm},
		{TEXT("UseSpecularMap"), &FTeskuMaterialParameterNames::UseSpecularMap},
	};

	// The same pairing for the three parents: the call's key and the settings member it writes.
	struct FParentField
	{
		const TCHAR* Key;
		FSoftObjectPath UTeskuProjectSettings::*Member;
	};

	// SetParentMaterial's rollback names these members by hand, so a new entry here also needs its
	// old value kept and put back there.
	const FParentField ParentFields[] = {
		{TEXT("parent"), &UTeskuProjectSettings::ParentMaterial},
		{TEXT("displaced_parent"), &UTeskuProjectSettings::DisplacedParentMaterial},
		{TEXT("atlas_parent"), &UTeskuProjectSettings::AtlasParentMaterial},
	};

	// Builds the answer of both parent_material_state and set_parent_material, so the two have the
	// same shape: the builder's report with the parameter names added.
	TSharedPtr<FJsonObject> State()
	{
		TSharedRef<FJsonObject> Report = FTeskuMaterialBuilder::DescribeParentMaterials();
		TSharedPtr<FJsonObject> Names = MakeShared<FJsonObject>();
		const FTeskuMaterialParameterNames& Current = UTeskuProjectSettings::Get().ParameterNames;
		for (const FNameField& Field : NameFields)
		{
			const FName Value = Current.*Field.Member;
			// A None name would print as the word "None", so it is reported as an empty string.
			// SetParentMaterial reads an empty string as None again, so a reported parameter_names
			// object can be sent back unchanged.
			Names->SetStringField(Field.Name, Value.IsNone() ? FString() : Value.ToString());
		}
		Report->SetObjectField(TEXT("parameter_names"), Names);
		return Report;
	}

	FTeskuCommandResult ParentMaterialState(const TSharedPtr<FJsonObject>& Params)
	{
		return MakeValue(State());
	}

	/** The material at the text ("/Game/M" is the object M there); null when none loads. */
	UMaterialInterface* MaterialAt(const FString& Text)
	{
		const FString ObjectPath = TeskuCommands::ToObjectPath(Text);
		// A path without a package ends here, before a load is tried. The load flags keep a failed
		// load out of the log, since the caller reports it. An asset of another class, such as a
		// texture, also comes back as null.
		if (!FPackageName::DoesPackageExist(FPackageName::ObjectPathToPackageName(ObjectPath))) { return nullptr; }
		return LoadObject<UMaterialInterface>(nullptr, *ObjectPath, nullptr, LOAD_NoWarn | LOAD_Quiet);
	}

	// Works in three stages: gather the new parents and names, write them into the settings
	// object, then save. Only a successful save reaches the broadcast and the answer.
	FTeskuCommandResult SetParentMaterial(const TSharedPtr<FJsonObject>& Params)
	{
		// Every member is checked before any is applied, so a refused call changes nothing.
		UTeskuProjectSettings* Settings = GetMutableDefault<UTeskuProjectSettings>();
		// Holds the pending writes as member and value. With parent "" and atlas_parent "/Game/M",
		// where M loads, it gets two entries, and the displaced parent keeps its present value
		// because it has none.
		TArray<TTuple<FSoftObjectPath UTeskuProjectSettings::*, FSoftObjectPath>> Parents;
		for (const FParentField& Field : ParentFields)
		{
			FString Text;
			// A missing key means "leave this parent alone", which is not the same as the empty
			// string handled below.
			if (!Params.IsValid() || !Params->TryGetStringField(Field.Key, Text)) { continue; }
			Text.TrimStartAndEndInline();
			if (Text.IsEmpty())
			{
				// The empty path is a real entry: writing it clears the parent and so goes back to
				// Tesku's own material.
				Parents.Add(MakeTuple(Field.Member, FSoftObjectPath()));
				continue;
			}
			UMaterialInterface* Material = MaterialAt(Text);
			if (!Material) { return MakeError(FTeskuError::InvalidParams(FString::Printf(TEXT("%s: no material at %s."), Field.Key, *Text))); }
			// The path is taken from the loaded object, not from the text, so the short form
			// "/Game/M" is stored as "/Game/M.M".
			Parents.Add(MakeTuple(Field.Member, FSoftObjectPath(Material)));
		}
		// Edits go into a copy that starts from the current names. Names the call leaves out keep
		// their values, and a refusal halfway through the loop just drops the copy.
		FTeskuMaterialParameterNames Names = Settings->ParameterNames;
		if (const TSharedPtr<FJsonObject> Given = FTeskuParams::Obj(Params, TEXT("parameter_names")))
		{
			for (const auto& Member : Given->Values)
			{
				const FNameField* Field = nullptr;
				for (const FNameField& Candidate : NameFields)
				{
					// Case does not matter, so "basecolor" finds BaseColor. The pointer refers to
					// the static table and stays valid after the loop.
					if (!Member.Key.IsEmpty() && Member.Key.Equals(Candidate.Name, ESearchCase::IgnoreCase)) { Field = &Candidate; }
				}
				if (!Field)
				{
					return MakeError(FTeskuError::InvalidParams(
						FString::Printf(TEXT("parameter_names: %s is not one of Tesku's (parent_material_state lists them)."), *Member.Key)));
				}
				// Spaces at the ends are cut: " Albedo " is stored as Albedo, while an empty value
				// becomes None, which leaves that parameter out.
				const FString Value = (Member.Value.IsValid() ? Member.Value->AsString() : FString()).TrimStartAndEnd();
				Names.*Field->Member = Value.IsEmpty() ? FName(NAME_None) : FName(*Value);
			}
		}
		// Taken before the first write. The order matters, because the rollback reads these
		// entries by index: parent, displaced, atlas.
		const FSoftObjectPath OldParents[] = {Settings->ParentMaterial, Settings->DisplacedParentMaterial, Settings->AtlasParentMaterial};
		const FTeskuMaterialParameterNames OldNames = Settings->ParameterNames;
		// The settings object changes from here on, so every failure after this line has to
		// restore the old values.
		for (const auto& Parent : Parents) { Settings->*Parent.template Get<0>() = Parent.template Get<1>(); }
		Settings->ParameterNames = Names;
		// The save writes what the object holds in memory, which is why the new values are
		// assigned first and undone if it fails.
		if (!Settings->TryUpdateDefaultConfigFile())
		{
			// A setting that is not in its file would be gone at the next start: nothing changes.
			Settings->ParentMaterial = OldParents[0];
			Settings->DisplacedParentMaterial = OldParents[1];
			Settings->AtlasParentMaterial = OldParents[2];
			Settings->ParameterNames = OldNames;
			return MakeError(FTeskuError::Service(TEXT("The project settings could not be saved; the parent materials are unchanged."), TEXT("save_failed")));
		}
		// Sent after the save, so listeners do not hear of a change that was rolled back.
		// WarnWhenParentsFail listens here, so a saved change whose report is not ok also posts a
		// notice.
		UTeskuProjectSettings::OnMaterialSettingsChanged().Broadcast();
		return MakeValue(State());
	}

	// A missing folder or prefix is passed on as an empty string; the builder's own refusal
	// becomes the command's error.
	FTeskuCommandResult CopyTeskuMaster(const TSharedPtr<FJsonObject>& Params)
	{
		TValueOrError<TSharedRef<FJsonObject>, FTeskuError> Copied = FTeskuMaterialBuilder::CopyMastersIntoProject(
			FTeskuParams::Str(Params, TEXT("folder"), FString()), FTeskuParams::Str(Params, TEXT("prefix"), FString()));
		if (Copied.HasError()) { return MakeError(Copied.GetError()); }
		return MakeValue(TSharedPtr<FJsonObject>(Copied.GetValue()));
	}

	/** The settings' "Copy the Tesku master into the project" button. */
	void CopyFromSettingsButton()
	{
		UE_LOG(LogTesku, Log, TEXT("Project Settings: Copy the Tesku master into the project"));
		// Goes through the registry instead of calling CopyTeskuMaster, so the button runs the
		// same registered command as an agent does. The empty parameters leave folder and prefix
		// to their defaults.
		const FTeskuEnvelope Envelope = FTeskuCommandRegistry::Get().Execute(FName(TEXT("copy_tesku_master")), MakeShared<FJsonObject>(), ETeskuScope::Local, 120.0);
		// The envelope's body is searched for a result first and then for an error; with neither
		// object, no notice is posted.
		if (const TSharedPtr<FJsonObject> Result = FTeskuParams::Obj(Envelope.Body, TEXT("result")))
		{
			TeskuNotices::Post(FText::FromString(FTeskuParams::Str(Result, TEXT("message"), FString())), ETeskuNotifyKind::Success);
		}
		else if (const TSharedPtr<FJsonObject> Error = FTeskuParams::Obj(Envelope.Body, TEXT("error")))
		{
			TeskuNotices::Post(FText::FromString(FTeskuParams::Str(Error, TEXT("message"), FString())), ETeskuNotifyKind::Failure);
		}
	}

	/** Says so at once when the material settings change into a state that does not work. */
	void WarnWhenParentsFail()
	{
		const TSharedRef<FJsonObject> Report = FTeskuMaterialBuilder::DescribeParentMaterials();
		bool bOk = true;
		// Warns only on an explicit false: a report without the ok field counts as working and
		// stays silent.
		if (Report->TryGetBoolField(TEXT("ok"), bOk) && !bOk)
		{
			const FString Message = FTeskuParams::Str(Report, TEXT("message"), FString());
			UE_LOG(LogTesku, Warning, TEXT("%s"), *Message);
			TeskuNotices::Post(FText::FromString(Message), ETeskuNotifyKind::Failure);
		}
	}

	// Valid once WarnWhenParentsFail has been added to the settings delegate; a second listener
	// would post each warning twice.
	FDelegateHandle GListenerHandle;
}

void FTeskuEditorCommands::RegisterParentMaterial()
{
	using namespace Tesku::Private::ParentMaterialTools;
	// One name stands for all three commands, as they are registered together; a repeated call
	// ends here.
	if (FTeskuCommandRegistry::Get().Contains(FName(TEXT("parent_material_state")))) { return; }
	// Gives the settings class a function to call for its copy button.
	UTeskuProjectSettings::CopyMasterHook = &CopyFromSettingsButton;
	if (!GListenerHandle.IsValid()) { GListenerHandle = UTeskuProjectSettings::OnMaterialSettingsChanged().AddStatic(&WarnWhenParentsFail); }
	FTeskuCommandBuilder(TEXT("parent_material_state"))
		.Group(TEXT("materials"))
		.Desc(TEXT("The parent materials Tesku's material instances are made from (Project Settings > Tesku > Materials): for base, displaced and atlas, the path (\"Tesku's own\" when none is set), whether it loads, and each parameter Tesku sets that it lacks (\"Height (texture)\"); parameter_names, which parameter takes each of Tesku's maps and values (empty = left out); ok and a message. Reads only."))
		.Params(FTeskuSchema::Empty())
		.Handler(&ParentMaterialState)
		.Register();
	// No member is required, so a call may change a single parent or name. parameter_names is an
	// open object in the schema, and SetParentMaterial itself refuses unknown names.
	FTeskuCommandBuilder(TEXT("set_parent_material"))
		.Group(TEXT("materials"))
		.Desc(TEXT("Use the studio's own master: parent, displaced_parent and atlas_parent are material paths (an empty string goes back to Tesku's own); parameter_names maps Tesku's names (BaseColor, Orm, Metallic, Roughness, Normal, Height, BaseColorTint, Specular, MetallicScale, RoughnessScale, UseOrm, UseSpecularMap) to the parent's parameters (an empty string leaves that one out). Saved in the project's DefaultEditor.ini, so everyone on the project shares it. New and re-imported instances, Retexture, Add PBR and library materials use it; instances already made keep their parent until made again. A path that does not load refuses the whole call, which then changes nothing. The result is parent_material_state after the change."))
		.Params(FTeskuSchema::Object(
			{
				Prop(TEXT("parent"), FTeskuSchema::String(TEXT("Material path, e.g. /Game/Studio/M_Studio_Master; empty = Tesku's own"))),
				Prop(TEXT("displaced_parent"), FTeskuSchema::String(TEXT("For materials with a height map"))),
				Prop(TEXT("atlas_parent"), FTeskuSchema::String(TEXT("For agent-built assets' atlas material (UV channel 1)"))),
				Prop(TEXT("parameter_names"), FTeskuSchema::AnyObject(TEXT("Tesku's name -> the parent's parameter name, e.g. {\"BaseColor\": \"Albedo\"}"))),
			},
			{}))
		.Handler(&SetParentMaterial)
		.Register();
	FTeskuCommandBuilder(TEXT("copy_tesku_master"))
		.Group(TEXT("materials"))
		.Desc(TEXT("Copy Tesku's master materials (base and displaced) into the project as an editable start for the studio's own, as M_<prefix>_Base and M_<prefix>_Base_Displaced in folder (default the content root's Materials folder, prefix Studio), and make them the project's parents. The copies have every parameter Tesku sets. Refused when they exist. The same as Project Settings > Tesku > Materials > Copy the Tesku master into the project."))
		.Params(FTeskuSchema::Object({Prop(TEXT("folder"), FTeskuSchema::String(TEXT("Content folder, e.g. /Game/Studio/Materials"))),
										 Prop(TEXT("prefix"), FTeskuSchema::String(TEXT("Name part: M_<prefix>_Base (default Studio)")))},
			{}))
		.Handler(&CopyTeskuMaster)
		.Register();
}
