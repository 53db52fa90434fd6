// The built-in settings of the table: the Create options, the project's import policy and the
// credit display, with where each value lives and how it is saved.
#include "Commands/TeskuSettingsTable.h"

#include <cmath>
#include <limits>
#include "Dom/JsonValue.h"
#include "Misc/ConfigCacheIni.h"
#include "Services/TeskuGenerateService.h"
#include "Settings/TeskuProjectSettings.h"
#include "Settings/TeskuSettings.h"
#include "UObject/UObjectGlobals.h"

namespace
{
	using FSetResult = FTeskuSettingDef::FSetResult;

	// Fills in the descriptive part only; Get and Set, and Choices for an enum, must be assigned
	// before the definition goes into the table.
	FTeskuSettingDef Setting(const TCHAR* Name, const TCHAR* Type, const TCHAR* Group, const TCHAR* Label, const TCHAR* Description)
	{
		FTeskuSettingDef Def;
		Def.Name = Name;
		Def.Type = Type;
		Def.Group = Group;
		Def.Label = Label;
		Def.Description = Description;
		return Def;
	}

	// Takes the definition by value and returns it, so it can wrap a call to Setting. It only
	// records the limits and does not clamp anything itself.
	FTeskuSettingDef Ranged(FTeskuSettingDef Def, double Min, double Max)
	{
		Def.Min = Min;
		Def.Max = Max;
		return Def;
	}

	/** The number cut toward zero and held to int32's range. */
	int32 WholeInt32(const TSharedPtr<FJsonValue>& Value)
	{
		// Value must not be null. 2048.9 gives 2048 and -3.7 gives -3.
		const double Cut = std::trunc(Value->AsNumber());
		// The negated comparison also catches NaN, which ends up as the int32 minimum instead of
		// reaching an undefined cast.
		if (!(Cut > (double)std::numeric_limits<int32>::min()))
		{
			return std::numeric_limits<int32>::min();
		}
		return Cut >= (double)std::numeric_limits<int32>::max() ? std::numeric_limits<int32>::max() : (int32)Cut;
	}

	TSharedPtr<FJsonValue> Text(const FString& Value) { return MakeShared<FJsonValueString>(Value); }
	TSharedPtr<FJsonValue> Number(double Value) { return MakeShared<FJsonValueNumber>(Value); }
	TSharedPtr<FJsonValue> Boolean(bool bValue) { return MakeShared<FJsonValueBoolean>(bValue); }

	// The message promises that the old value is kept, so a caller that has already changed the
	// setting must put it back before returning this.
	FSetResult NotSaved(const TCHAR* What)
	{
		return MakeError(FTeskuError::Service(FString::Printf(TEXT("The %s could not be saved; the setting keeps its old value."), What), TEXT("setting_not_saved")));
	}

	const UTeskuProjectSettings& Project() { return UTeskuProjectSettings::Get(); }

	/** Sets one project setting and writes the project's default config file; when the file cannot
	 *  be written, the old value is put back so what is shown is what is kept. */
	template <typename ValueType>
	FSetResult SetProjectMember(ValueType UTeskuProjectSettings::*Member, const ValueType& Value)
	{
		// This is the class default object, so a change is seen at once by everything that reads
		// the project settings, even before the file is written.
		UTeskuProjectSettings* Settings = GetMutableDefault<UTeskuProjectSettings>();
		if (!Settings)
		{
			return NotSaved(TEXT("project settings"));
		}
		// Copied before the assignment, since the rollback below has no other source for it.
		const ValueType Old = Settings->*Member;
		Settings->*Member = Value;
		if (Settings->TryUpdateDefaultConfigFile())
		{
			return MakeValue();
		}
		Settings->*Member = Old;
		// Tries to write the restored value so the file does not keep the refused one. The false
		// turns off the engine's warning, and the result is ignored because the failure is
		// reported either way.
		Settings->TryUpdateDefaultConfigFile(FString(), false);
		return NotSaved(TEXT("project settings"));
	}

	// The lambdas hold the pointer to the member, not its value, so Get reads the setting as it is
	// at the time of the call and Set goes through the save and rollback of SetProjectMember.
	FTeskuSettingDef ProjectBool(const TCHAR* Name, const TCHAR* Label, bool UTeskuProjectSettings::*Member, const TCHAR* Description)
	{
		FTeskuSettingDef Def = Setting(Name, TEXT("boolean"), TEXT("import"), Label, Description);
		Def.Get = [Member]() { return Boolean(Project().*Member); };
		Def.Set = [Member](const TSharedPtr<FJsonValue>& Value) { return SetProjectMember(Member, Value->AsBool()); };
		return Def;
	}

	// The lower limit is fixed at 0, so a setting that must allow negative numbers cannot use this
	// helper. JSON numbers are doubles, hence the cut to int32 before storing.
	FTeskuSettingDef ProjectInt(const TCHAR* Name, const TCHAR* Label, int32 UTeskuProjectSettings::*Member, double Max, const TCHAR* Description)
	{
		FTeskuSettingDef Def = Ranged(Setting(Name, TEXT("int"), TEXT("import"), Label, Description), 0, Max);
		Def.Get = [Member]() { return Number(Project().*Member); };
		Def.Set = [Member](const TSharedPtr<FJsonValue>& Value) { return SetProjectMember(Member, WholeInt32(Value)); };
		return Def;
	}

	FTeskuGenerateService& Generate() { return FTeskuGenerateService::Get(); }

	/** The current choice: the stored options resolved against the catalogue. */
	FTeskuGen3dSelection CurrentSelection() { return Generate().Selection(FString(), 0, FString()); }

	// Reads the catalogue on each call. It is handed to Choices as a function, so the offered
	// models follow the catalogue instead of being frozen at registration.
	TArray<FString> ModelIds()
	{
		TArray<FString> Ids;
		for (const FTeskuGen3dModel& Model : Generate().GetCatalogue().Models)
		{
			Ids.Add(Model.Id);
		}
		return Ids;
	}

	// Model, polygon count and texture are stored by one call, SetModelOptions, so each of their
	// setters passes the other two along unchanged. Their getters show the resolved selection
	// instead of the stored options, so a value read back may differ from the one just set.
	void AddGenerateSettings()
	{
		FTeskuSettingDef Prompt = Setting(TEXT("generate_prompt"), TEXT("string"), TEXT("generate"), TEXT("Prompt"),
			TEXT("What Generate Image makes when generate_image is given no prompt."));
		// The prompt needs no resolving against the catalogue, so it is read straight from the
		// state.
		Prompt.Get = []() { return Text(Generate().GetState().Prompt); };
		Prompt.Set = [](const TSharedPtr<FJsonValue>& Value) -> FSetResult
		{
			Generate().SetPrompt(Value->AsString(), true);
			return MakeValue();
		};
		FTeskuSettingsTable::Add(MoveTemp(Prompt));

		FTeskuSettingDef Model = Setting(TEXT("generate_model"), TEXT("enum"), TEXT("generate"), TEXT("Model"),
			TEXT("The 3D model Create 3D Asset runs (see generate_state's models)."));
		Model.Choices = &ModelIds;
		Model.Get = []() { return Text(CurrentSelection().Model.Id); };
		Model.Set = [](const TSharedPtr<FJsonValue>& Value) -> FSetResult
		{
			// The other two options come from the stored state, not from CurrentSelection. If the
			// stored count is 50000 and the present model falls back to its default, 50000 is
			// still what gets passed on, so a fallback does not overwrite the user's choice.
			const FTeskuGenerateState& State = Generate().GetState();
			Generate().SetModelOptions(Value->AsString(), State.PolygonCount, State.Texture);
			return MakeValue();
		};
		FTeskuSettingsTable::Add(MoveTemp(Model));

		FTeskuSettingDef Polygons = Ranged(Setting(TEXT("generate_polygon_count"), TEXT("int"), TEXT("generate"), TEXT("Polygons"),
			TEXT("Polygon count of the generated mesh; one the model does not offer falls back to its default. A count other than the model's "
				 "default costs the custom-polygon price.")), 1, 10000000);
		// Shows the count that would be used, after any fallback to the model's default.
		Polygons.Get = []() { return Number(CurrentSelection().PolygonCount); };
		Polygons.Set = [](const TSharedPtr<FJsonValue>& Value) -> FSetResult
		{
			const FTeskuGenerateState& State = Generate().GetState();
			Generate().SetModelOptions(State.Model, WholeInt32(Value), State.Texture);
			return MakeValue();
		};
		FTeskuSettingsTable::Add(MoveTemp(Polygons));

		FTeskuSettingDef Texture = Setting(TEXT("generate_texture"), TEXT("enum"), TEXT("generate"), TEXT("Texture"),
			TEXT("A Meshy texture_resolution (2k/4k/8k) or a Tripo texture_quality (standard/detailed); none for models without one."));
		Texture.Choices = []()
		{
			// One fixed list covers the models of both kinds, so a choice valid here may not suit
			// the selected model; the getter then shows what the selection resolved to.
			return TArray<FString>{TEXT("none"), TEXT("2k"), TEXT("4k"), TEXT("8k"), TEXT("standard"), TEXT("detailed")};
		};
		Texture.Get = []()
		{
			// The service uses an empty text for no texture, while the setting needs a visible
			// word for it. The setter turns "none" back into the empty text, in any letter case,
			// and both directions must stay in step.
			const FString Chosen = CurrentSelection().Texture;
			return Text(Chosen.IsEmpty() ? FString(TEXT("none")) : Chosen);
		};
		Texture.Set = [](const TSharedPtr<FJsonValue>& Value) -> FSetResult
		{
			const FTeskuGenerateState& State = Generate().GetState();
			const FString Given = Value->AsString();
			Generate().SetModelOptions(State.Model, State.PolygonCount, Given.Equals(TEXT("none"), ESearchCase::IgnoreCase) ? FString() : Given);
			return MakeValue();
		};
		FTeskuSettingsTable::Add(MoveTemp(Texture));

		FTeskuSettingDef WaitForMint = Setting(TEXT("generate_wait_for_mint"), TEXT("boolean"), TEXT("generate"), TEXT("Wait for the finished asset"),
			TEXT("Create 3D Asset waits for Tesku to mint the USD (real-world scale, physics) before importing. Off: imports the early copy and "
				 "re-imports it once minted."));
		// This flag has its own setter in the service and does not take part in SetModelOptions.
		WaitForMint.Get = []() { return Boolean(Generate().GetState().bWaitForMint); };
		WaitForMint.Set = [](const TSharedPtr<FJsonValue>& Value) -> FSetResult
		{
			Generate().SetWaitForMint(Value->AsBool());
			return MakeValue();
		};
		FTeskuSettingsTable::Add(MoveTemp(WaitForMint));
	}

	// This value lives in UTeskuSettings and is saved with TrySaveConfig, not in the project's
	// default config file, so SetProjectMember does not fit and the same save-or-restore steps are
	// written out here.
	FTeskuSettingDef ShowCredits()
	{
		FTeskuSettingDef Def = Setting(TEXT("ui_show_credits"), TEXT("boolean"), TEXT("interface"), TEXT("Show credits in the Tesku tab"),
			TEXT("Show the credit balance in the Tesku tab's header; off while recording or streaming the editor."));
		Def.Get = []()
		{
			const UTeskuSettings* Settings = UTeskuSettings::Get();
			// Credits count as shown when the settings object is not available.
			return Boolean(Settings ? Settings->bShowCreditsInHeader : true);
		};
		// The return type is spelled out because MakeValue and NotSaved return different types,
		// which a lambda cannot deduce to one.
		Def.Set = [](const TSharedPtr<FJsonValue>& Value) -> FSetResult
		{
			UTeskuSettings* Settings = UTeskuSettings::Get();
			if (!Settings)
			{
				return NotSaved(TEXT("editor preferences"));
			}
			const bool bOld = Settings->bShowCreditsInHeader;
			Settings->bShowCreditsInHeader = Value->AsBool();
			if (Settings->TrySaveConfig())
			{
				return MakeValue();
			}
			// The old value goes back into the object first and is then saved again, so that the
			// config does not go on holding the value that failed to save. The order matters, as
			// SaveConfig writes what the object holds.
			Settings->bShowCreditsInHeader = bOld;
			Settings->SaveConfig();
			return NotSaved(TEXT("editor preferences"));
		};
		return Def;
	}

	FTeskuSettingDef Collision()
	{
		FTeskuSettingDef Def = Setting(TEXT("import_collision"), TEXT("enum"), TEXT("import"), TEXT("Collision"),
			TEXT("How simple collision is built: the USD physics approximation then a convex hull, always a convex hull, or none."));
		Def.Choices = []() { return TArray<FString>{TEXT("usd_then_convex"), TEXT("convex"), TEXT("none")}; };
		Def.Get = []()
		{
			// Reads the mode by its number: 0 and 1 have names and any other value shows as
			// "none". The setter uses the enumerators instead, so reordering ETeskuCollisionMode
			// would make a value read back under the wrong name.
			switch ((uint8)Project().CollisionMode)
			{
			case 0: return Text(TEXT("usd_then_convex"));
			case 1: return Text(TEXT("convex"));
			default: return Text(TEXT("none"));
			}
		};
		Def.Set = [](const TSharedPtr<FJsonValue>& Value)
		{
			const FString Given = Value->AsString();
			// Anything other than "convex" or "none" selects UsdThenConvex; that covers
			// "usd_then_convex" itself and also any text not in Choices.
			const ETeskuCollisionMode Mode = Given.Equals(TEXT("convex"), ESearchCase::IgnoreCase) ? ETeskuCollisionMode::Convex
				: Given.Equals(TEXT("none"), ESearchCase::IgnoreCase)                              ? ETeskuCollisionMode::None
																								   : ETeskuCollisionMode::UsdThenConvex;
			return SetProjectMember(&UTeskuProjectSettings::CollisionMode, Mode);
		};
		return Def;
	}

	FTeskuSettingDef HollowDensity()
	{
		FTeskuSettingDef Def = Ranged(Setting(TEXT("import_hollow_density_factor"), TEXT("float"), TEXT("import"), TEXT("Hollow density factor"),
			TEXT("Multiplier applied to the authored density of assets Tesku marks as hollow.")), 0, 1);
		Def.Get = []() { return Number(Project().HollowDensityFactor); };
		Def.Set = [](const TSharedPtr<FJsonValue>& Value)
		{
			// The cast is needed to compile: SetProjectMember deduces its type from both the
			// member and the value, and these must agree. A stored 0.1 reads back as about
			// 0.1000000015, because Get widens the float to a double.
			return SetProjectMember(&UTeskuProjectSettings::HollowDensityFactor, (float)Value->AsNumber());
		};
		return Def;
	}

	FTeskuSettingDef PhysicalMaterialClass()
	{
		FTeskuSettingDef Def = Setting(TEXT("import_physical_material_class"), TEXT("string"), TEXT("import"), TEXT("Physical material class"),
			TEXT("Class path of the per-asset physical materials, e.g. /Script/MyGame.MyPhysicalMaterial. Empty = Tesku Physical Material."));
		Def.Get = []() { return Text(Project().PhysicalMaterialClass.ToString()); };
		Def.Set = [](const TSharedPtr<FJsonValue>& Value)
		{
			// Making the soft path does not load the class, so a path to a class that does not
			// exist is not noticed at this point.
			return SetProjectMember(&UTeskuProjectSettings::PhysicalMaterialClass, FSoftClassPath(Value->AsString()));
		};
		return Def;
	}
}

// Can be called repeatedly: generate_model, which AddGenerateSettings registers, serves as the
// mark that the defaults are already in the table. If that setting is renamed or dropped, this
// test must change with it, or a second call would add everything again.
void FTeskuSettingsTable::RegisterDefaults()
{
	if (Find(TEXT("generate_model")))
	{
		return;
	}
	AddGenerateSettings();
	Add(ProjectBool(TEXT("import_spawn"), TEXT("Spawn on import"), &UTeskuProjectSettings::bSpawnOnImport,
		TEXT("Place an actor in the current level after each import.")));
	Add(ProjectBool(TEXT("import_set_ground"), TEXT("Set on ground"), &UTeskuProjectSettings::bSetGroundOnImport,
		TEXT("After placing an import, rest it on the surface under it (or on Z = 0 when there is none).")));
	Add(ProjectBool(TEXT("import_keep_parts"), TEXT("Keep an asset's parts separate"), &UTeskuProjectSettings::bKeepPartsOnImport,
		TEXT("An asset made of several parts is one Static Mesh by default; with this, each part stays a Static Mesh of its own under one parent actor.")));
	Add(ProjectBool(TEXT("import_auto_save"), TEXT("Auto-save imported assets"), &UTeskuProjectSettings::bAutoSaveImportedAssets,
		TEXT("Save the packages an import creates straight away.")));
	// The number is the upper limit only; ProjectInt supplies the lower limit of 0.
	Add(ProjectInt(TEXT("import_nanite_triangle_threshold"), TEXT("Nanite triangle threshold"), &UTeskuProjectSettings::NaniteTriangleThreshold,
		100000000, TEXT("Meshes with at least this many triangles are imported as Nanite.")));
	Add(ProjectBool(TEXT("import_generate_lightmap_uvs"), TEXT("Generate lightmap UVs"), &UTeskuProjectSettings::bGenerateLightmapUVs,
		TEXT("Generate lightmap UVs (channel 1) on import.")));
	// 0 is within the recorded range and has a meaning of its own here, so the lower limit in
	// ProjectInt must not be raised.
	Add(ProjectInt(TEXT("import_max_texture_size"), TEXT("Max texture size"), &UTeskuProjectSettings::MaxTextureSize, 16384,
		TEXT("Cap on imported texture size; 0 keeps the source size.")));
	Add(ProjectBool(TEXT("import_pack_orm"), TEXT("Pack ORM texture"), &UTeskuProjectSettings::bPackOrm,
		TEXT("Pack occlusion, roughness and metallic into one ORM texture.")));
	Add(ProjectBool(TEXT("import_create_physical_materials"), TEXT("Create physical materials"), &UTeskuProjectSettings::bCreatePhysicalMaterials,
		TEXT("Create a Physical Material per asset from the minted physics data.")));
	Add(ProjectBool(TEXT("import_merge_looks"), TEXT("Merge retextures into looks"), &UTeskuProjectSettings::bMergeRetexturesIntoLooks,
		TEXT("Import a retexture of a mesh already in the project as a look of that mesh instead of a second mesh.")));
	Add(ProjectBool(TEXT("import_gameplay_tags"), TEXT("Add gameplay tags"), &UTeskuProjectSettings::bAddGameplayTags,
		TEXT("Add gameplay tags (category, material class, placement) to imported assets.")));
	// The last four have their own builders because they are stored elsewhere or need a conversion
	// that ProjectBool and ProjectInt do not offer.
	Add(ShowCredits());
	Add(Collision());
	Add(HollowDensity());
	Add(PhysicalMaterialClass());
}
