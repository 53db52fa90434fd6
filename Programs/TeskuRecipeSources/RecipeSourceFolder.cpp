/*
 * Synthesises the recipe sounds and decals for a fixed table of materials and writes them with a
 * JSON manifest that refers to them. WriteSourceFolder walks the table from Classes, passes each
 * sample buffer or PNG to FWriter, and puts the relative name it returns into the manifest. Slide,
 * roll, break and debris sounds are gathered in sets of their own, apart from the rows. Seeds are
 * derived from a class's place in the table, so its order affects the output. The manifest is
 * saved last, and one failed file makes the whole result false.
 */
#include "RecipeSourceFolder.h"

#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "HAL/FileManager.h"
#include "Misc/FileHelper.h"
#include "Misc/Paths.h"
#include "Policies/PrettyJsonPrintPolicy.h"
#include "RecipeImages.h"
#include "RecipeSynth.h"
#include "Serialization/JsonSerializer.h"
#include "Serialization/JsonWriter.h"

namespace RecipeSources
{
	namespace
	{
		/** One material class of the default profile and how it is made to sound and look. */
		struct FMaterialClass
		{
			// Lower-cased, this becomes part of the file names and the key of the class's sound
			// sets, so two classes must not share a name.
			const TCHAR* Name;
			TArray<const TCHAR*> Tokens;
			FSynthBody Body;
			FDecalLook Decal;
			double SlideCutoffHz;
			double RollCutoffHz;
			// Has to be one of the keys made in Effects.
			const TCHAR* Effect;
			// Null when there is no second effect; the manifest then lacks the field.
			const TCHAR* Effect2;
			double Impulse;
			double Ricochet;
			/** 0: never breaks. */
			double BreakSpeed;
			int32 Voices;
			double Flash;
			/** Footsteps for the floors people walk on; 0 Hz for none. */
			double StepThudHz;
		};

		FSynthBody Body(TArray<FSynthMode> Modes, double NoiseGain, double NoiseDecay, double NoiseCutoff, double Seconds)
		{
			FSynthBody Out;
			Out.Modes = MoveTemp(Modes);
			Out.NoiseGain = NoiseGain;
			Out.NoiseDecaySeconds = NoiseDecay;
			Out.NoiseCutoffHz = NoiseCutoff;
			Out.Seconds = Seconds;
			return Out;
		}

		// Hole is not set here, so every decal made with this keeps the default hole colour.
		FDecalLook Look(FLinearColor Rim, int32 Cracks, double RimRadius, bool bGrain)
		{
			FDecalLook Out;
			Out.Rim = Rim;
			Out.Cracks = Cracks;
			Out.RimRadius = RimRadius;
			Out.bGrain = bGrain;
			return Out;
		}

		TArray<FMaterialClass> Classes()
		{
			// Entries fill FMaterialClass in member order. After body and look, Wood reads: slide
			// cutoff 2200, roll cutoff 900, dust, no second effect, impulse 0.9, ricochet 0.05,
			// break speed 900, 6 voices, no flash and a footstep thud at 120 Hz. A new member has
			// to go at the same place in each entry.
			return {
				{TEXT("Metal"), {TEXT("metal")}, Body({{523, 0.9, 1.0}, {1407, 0.6, 0.6}, {2690, 0.4, 0.4}, {4410, 0.25, 0.25}}, 0.25, 0.01, 8000, 1.0),
					Look(FLinearColor(0.62f, 0.60f, 0.58f, 1.0f), 0, 0.32, false), 5000, 1800, TEXT("sparks"), nullptr, 0.6, 0.3, 0, 8, 400, 300},
				{TEXT("Wood"), {TEXT("wood")}, Body({{180, 0.12, 1.0}, {410, 0.08, 0.5}, {905, 0.05, 0.3}}, 0.5, 0.03, 2500, 0.35),
					Look(FLinearColor(0.40f, 0.27f, 0.15f, 1.0f), 0, 0.5, true), 2200, 900, TEXT("dust"), nullptr, 0.9, 0.05, 900, 6, 0, 120},
				{TEXT("Glass"), {TEXT("glass")}, Body({{1650, 0.45, 1.0}, {3920, 0.3, 0.5}, {6180, 0.2, 0.3}}, 0.3, 0.008, 9000, 0.6),
					Look(FLinearColor(0.80f, 0.85f, 0.88f, 1.0f), 9, 0.4, false), 6000, 2500, TEXT("dust"), nullptr, 1.0, 0.1, 250, 6, 0, 0},
				{TEXT("Stone"), {TEXT("stone"), TEXT("concrete")}, Body({{240, 0.06, 1.0}, {690, 0.04, 0.4}}, 0.9, 0.04, 3500, 0.3),
					Look(FLinearColor(0.45f, 0.44f, 0.42f, 1.0f), 3, 0.55, false), 3000, 1200, TEXT("dust"), nullptr, 1.0, 0.2, 0, 8, 0, 100},
				{TEXT("Ceramic"), {TEXT("ceramic")}, Body({{1180, 0.25, 1.0}, {2870, 0.15, 0.5}, {4700, 0.1, 0.3}}, 0.4, 0.01, 7000, 0.45),
					Look(FLinearColor(0.86f, 0.84f, 0.80f, 1.0f), 6, 0.38, false), 4500, 2000, TEXT("dust"), nullptr, 1.0, 0.1, 400, 6, 0, 0},
				{TEXT("Plastic"), {TEXT("plastic")}, Body({{620, 0.08, 1.0}, {1530, 0.05, 0.4}}, 0.5, 0.02, 4000, 0.25),
					Look(FLinearColor(0.30f, 0.30f, 0.32f, 1.0f), 0, 0.35, false), 3500, 1500, TEXT("dust"), nullptr, 1.0, 0.05, 0, 6, 0, 0},
				{TEXT("Fabric"), {TEXT("fabric"), TEXT("leather")}, Body({{150, 0.03, 0.4}}, 1.0, 0.03, 1200, 0.15),
					Look(FLinearColor(0.25f, 0.22f, 0.20f, 1.0f), 0, 0.3, false), 1500, 600, TEXT("dust"), nullptr, 0.4, 0.0, 0, 6, 0, 90},
				{TEXT("Rubber"), {TEXT("rubber")}, Body({{110, 0.07, 1.0}, {260, 0.04, 0.3}}, 0.4, 0.02, 900, 0.2),
					Look(FLinearColor(0.08f, 0.08f, 0.08f, 1.0f), 0, 0.3, false), 1200, 500, TEXT("dust"), nullptr, 0.5, 0.0, 0, 6, 0, 0},
				{TEXT("Paper"), {TEXT("paper"), TEXT("cardboard")}, Body({{320, 0.03, 0.3}}, 1.0, 0.05, 5000, 0.2),
					Look(FLinearColor(0.70f, 0.62f, 0.48f, 1.0f), 2, 0.3, false), 4000, 1400, TEXT("dust"), nullptr, 0.3, 0.0, 0, 6, 0, 0},
				{TEXT("Organic"), {TEXT("organic"), TEXT("foodstuff")}, Body({{95, 0.05, 1.0}, {210, 0.03, 0.3}}, 0.7, 0.04, 1500, 0.25),
					Look(FLinearColor(0.28f, 0.24f, 0.14f, 1.0f), 0, 0.45, false), 1800, 700, TEXT("dust"), TEXT("splash"), 0.7, 0.0, 0, 6, 0, 80},
			};
		}

		TSharedPtr<FJsonValue> Numbers(std::initializer_list<double> Values)
		{
			TArray<TSharedPtr<FJsonValue>> Array;
			for (const double Value : Values) { Array.Add(MakeShared<FJsonValueNumber>(Value)); }
			return MakeShared<FJsonValueArray>(Array);
		}

		TSharedPtr<FJsonValue> Strings(const TArray<FString>& Values)
		{
			TArray<TSharedPtr<FJsonValue>> Array;
			for (const FString& Value : Values) { Array.Add(MakeShared<FJsonValueString>(Value)); }
			return MakeShared<FJsonValueArray>(Array);
		}

		/** Writes files under the folder and remembers whether every one was written. */
		class FWriter
		{
		public:
			explicit FWriter(const FString& InFolder) : Folder(InFolder) {}

			/** Writes the bytes under the relative name and answers that name for the manifest. */
			FString Write(const FString& Relative, const TArray<uint8>& Bytes)
			{
				const FString Path = Folder / Relative;
				// The parent folder is made on demand, so sounds and decals need no set-up step.
				IFileManager::Get().MakeDirectory(*FPaths::GetPath(Path), true);
				// An empty buffer counts as a failure, which is how a PNG that could not be
				// encoded is noticed.
				if (Bytes.IsEmpty() || !FFileHelper::SaveArrayToFile(Bytes, *Path))
				{
					UE_LOG(LogCore, Error, TEXT("Could not write %s"), *Path);
					// Nothing sets this back to true. Writing goes on after a failure, so one run
					// reports each file that failed.
					bOk = false;
				}
				return Relative;
			}

			FString Wave(const FString& Name, const TArray<float>& Samples) { return Write(TEXT("sounds/") + Name + TEXT(".wav"), EncodeWave(Samples)); }

			const FString Folder;
			bool bOk = true;
		};

		/** Takes of one strike: the same body detuned per take. */
		TArray<FString> Takes(FWriter& Writer, const FMaterialClass& Class, const TCHAR* Suffix, int32 Count, double Pitch, double Length, uint32 Seed)
		{
			TArray<FString> Files;
			for (int32 Take = 0; Take < Count; ++Take)
			{
				// The second small metal take becomes impact_metal_small_02; with an empty suffix
				// the first take is impact_metal_01.
				const FString Name = FString::Printf(TEXT("impact_%s%s_%02d"), *FString(Class.Name).ToLower(), Suffix, Take + 1);
				Files.Add(Writer.Wave(Name, Strike(Class.Body, Seed + Take * 31, Pitch, Length)));
			}
			return Files;
		}

		// Size, speed and lifetime are each given as two numbers, the lower first, and colour as
		// three.
		TSharedRef<FJsonObject> Effect(std::initializer_list<double> Colour, std::initializer_list<double> Size, std::initializer_list<double> Speed,
			std::initializer_list<double> Lifetime, double Gravity, double Cone, int32 Count, double Drag)
		{
			const TSharedRef<FJsonObject> Out = MakeShared<FJsonObject>();
			Out->SetStringField(TEXT("template"), TEXT("DirectionalBurstLightweight"));
			Out->SetField(TEXT("colour"), Numbers(Colour));
			Out->SetField(TEXT("size"), Numbers(Size));
			Out->SetField(TEXT("speed"), Numbers(Speed));
			Out->SetField(TEXT("lifetime"), Numbers(Lifetime));
			Out->SetNumberField(TEXT("gravity"), Gravity);
			Out->SetNumberField(TEXT("cone"), Cone);
			Out->SetNumberField(TEXT("count"), Count);
			Out->SetNumberField(TEXT("drag"), Drag);
			return Out;
		}

		TSharedRef<FJsonObject> Effects()
		{
			const TSharedRef<FJsonObject> Out = MakeShared<FJsonObject>();
			// The object is shared, so fields that only one effect has can be added after Effect
			// returns it: gradient here, and surface_colour for dust.
			const TSharedRef<FJsonObject> Sparks = Effect({4.0, 2.2, 0.6}, {0.6, 1.4}, {400, 900}, {0.25, 0.6}, -980, 35, 24, 0.5);
			TArray<TSharedPtr<FJsonValue>> Gradient = {Numbers({6.0, 4.0, 1.5}), Numbers({2.0, 0.6, 0.1}), Numbers({0.3, 0.05, 0.0})};
			Sparks->SetArrayField(TEXT("gradient"), Gradient);
			Out->SetObjectField(TEXT("sparks"), Sparks);
			const TSharedRef<FJsonObject> Dust = Effect({0.45, 0.43, 0.40}, {6, 14}, {40, 120}, {0.8, 1.6}, -60, 55, 14, 2.0);
			Dust->SetBoolField(TEXT("surface_colour"), true);
			Out->SetObjectField(TEXT("dust"), Dust);
			Out->SetObjectField(TEXT("splash"), Effect({0.75, 0.85, 0.95}, {3, 8}, {250, 520}, {0.5, 1.0}, -980, 25, 40, 0.3));
			return Out;
		}

		/** A set member's looping or one-shot recordings under its key. */
		void AddSet(FJsonObject& Set, const FString& Key, const TArray<FString>& Files) { Set.SetField(Key, Strings(Files)); }
	}

	// Returns true only when the manifest and every sound and image were written. Files from an
	// earlier run are not cleared here.
	bool WriteSourceFolder(const FString& Folder)
	{
		FWriter Writer(Folder);
		const TSharedRef<FJsonObject> Manifest = MakeShared<FJsonObject>();
		Manifest->SetObjectField(TEXT("effects"), Effects());
		Manifest->SetNumberField(TEXT("concurrency_total"), 18);
		Manifest->SetNumberField(TEXT("contact_voices"), 8);
		Manifest->SetNumberField(TEXT("debris_voices"), 3);
		Manifest->SetField(TEXT("sizes_cm"), Numbers({6, 20, 70}));
		// Two limits separate three sizes: 11 lies between 6 and 20, and 38 between 20 and 70.
		Manifest->SetField(TEXT("size_bands_cm"), Numbers({11, 38}));

		const TSharedRef<FJsonObject> Slides = MakeShared<FJsonObject>();
		const TSharedRef<FJsonObject> Rolls = MakeShared<FJsonObject>();
		const TSharedRef<FJsonObject> Breaks = MakeShared<FJsonObject>();
		const TSharedRef<FJsonObject> Debris = MakeShared<FJsonObject>();
		TArray<TSharedPtr<FJsonValue>> Rows;
		uint32 Seed = 1000;
		for (const FMaterialClass& Class : Classes())
		{
			// Metal gets 1101, Wood 1202 and so on. The offsets added below for sounds are all
			// different and stay at 71 or less, so no two sounds of the classes share a seed.
			// Inserting a class in the middle of the table changes the sounds and decals of those
			// after it.
			Seed += 101;
			const FString Key = FString(Class.Name).ToLower();
			const TSharedRef<FJsonObject> Row = MakeShared<FJsonObject>();
			Row->SetStringField(TEXT("name"), Class.Name);
			TArray<FString> Tokens;
			for (const TCHAR* Token : Class.Tokens) { Tokens.Add(Token); }
			Row->SetField(TEXT("classes"), Strings(Tokens));
			Row->SetField(TEXT("impacts"), Strings(Takes(Writer, Class, TEXT(""), 3, 1.0, 1.0, Seed)));
			// Small strikes are higher and shorter, large ones lower and longer: the factors 1.6
			// and 0.6 for pitch and length change places.
			Row->SetField(TEXT("impacts_small"), Strings(Takes(Writer, Class, TEXT("_small"), 2, 1.6, 0.6, Seed + 7)));
			Row->SetField(TEXT("impacts_large"), Strings(Takes(Writer, Class, TEXT("_large"), 2, 0.6, 1.6, Seed + 13)));
			// Classes with no thud get no footsteps field at all, rather than an empty list.
			if (Class.StepThudHz > 0)
			{
				TArray<FString> Steps;
				for (int32 Take = 0; Take < 2; ++Take)
				{
					Steps.Add(Writer.Wave(FString::Printf(TEXT("step_%s_%02d"), *Key, Take + 1), Step(Class.StepThudHz, Class.Body.NoiseCutoffHz, Seed + 50 + Take)));
				}
				Row->SetField(TEXT("footsteps"), Strings(Steps));
			}

			const TSharedRef<FJsonObject> Mix = MakeShared<FJsonObject>();
			Mix->SetNumberField(TEXT("pitch_jitter"), 0.06);
			Mix->SetNumberField(TEXT("concurrency"), Class.Voices);
			if (Class.Flash > 0) { Mix->SetNumberField(TEXT("flash"), Class.Flash); }
			Row->SetObjectField(TEXT("mix"), Mix);

			// The set holds the file name while the row holds just the key, so both have to use
			// the same Key.
			AddSet(*Slides, Key, {Writer.Wave(TEXT("slide_") + Key, Scrape(Class.SlideCutoffHz, 3.0, 1.5, Seed + 60))});
			AddSet(*Rolls, Key, {Writer.Wave(TEXT("roll_") + Key, Rumble(Class.RollCutoffHz, 4.0, 1.5, Seed + 61))});
			Row->SetStringField(TEXT("slide"), Key);
			Row->SetStringField(TEXT("roll"), Key);
			// True for Wood, Glass and Ceramic. Other rows have no break field, although
			// break_speed is written for them as 0.
			if (Class.BreakSpeed > 0)
			{
				AddSet(*Breaks, Key, {Writer.Wave(TEXT("break_") + Key, Scatter(Class.Body, 28, 0.35, 0.9, 2.2, Seed + 70))});
				AddSet(*Debris, Key, {Writer.Wave(TEXT("debris_") + Key, Scatter(Class.Body, 9, 0.8, 1.5, 3.0, Seed + 71))});
				Row->SetStringField(TEXT("break"), Key);
			}

			// The same look and seed go to both images, which makes the cracks of the normal map
			// fall on those of the colour image.
			Row->SetStringField(TEXT("decal"), Writer.Write(FString::Printf(TEXT("decals/decal_%s.png"), *Key), DecalColourPng(Class.Decal, Seed)));
			Row->SetStringField(TEXT("decal_normal"), Writer.Write(FString::Printf(TEXT("decals/decal_%s_normal.png"), *Key), DecalNormalPng(Class.Decal, Seed)));
			Row->SetStringField(TEXT("effect"), Class.Effect);
			if (Class.Effect2) { Row->SetStringField(TEXT("effect2"), Class.Effect2); }
			Row->SetNumberField(TEXT("impulse"), Class.Impulse);
			Row->SetNumberField(TEXT("ricochet"), Class.Ricochet);
			Row->SetNumberField(TEXT("break_speed"), Class.BreakSpeed);
			Rows.Add(MakeShared<FJsonValueObject>(Row));
		}
		// The manifest holds these objects by shared reference, so the default entries added to
		// Slides and Rolls further down still end up in it.
		Manifest->SetObjectField(TEXT("slides"), Slides);
		Manifest->SetObjectField(TEXT("rolls"), Rolls);
		Manifest->SetObjectField(TEXT("breaks"), Breaks);
		Manifest->SetObjectField(TEXT("debris"), Debris);
		Manifest->SetArrayField(TEXT("rows"), Rows);

		// The row for everything else: a dull generic hit and the plain decal M_Tesku_Decal defaults to.
		const FMaterialClass Generic{TEXT("Default"), {}, Body({{300, 0.08, 1.0}, {760, 0.05, 0.4}}, 0.6, 0.03, 3000, 0.3),
			Look(FLinearColor(0.35f, 0.33f, 0.30f, 1.0f), 0, 0.4, false), 2500, 1000, TEXT("dust"), nullptr, 1.0, 0.0, 0, 6, 0, 0};
		// This row goes under its own key instead of into Rows and has no classes, footsteps or
		// break fields.
		const TSharedRef<FJsonObject> Default = MakeShared<FJsonObject>();
		Default->SetStringField(TEXT("name"), TEXT("Default"));
		// Seeds from 9000 up are clear of those of the table, which end at 2081.
		Default->SetField(TEXT("impacts"), Strings(Takes(Writer, Generic, TEXT(""), 3, 1.0, 1.0, 9000)));
		Default->SetField(TEXT("impacts_small"), Strings(Takes(Writer, Generic, TEXT("_small"), 2, 1.6, 0.6, 9007)));
		Default->SetField(TEXT("impacts_large"), Strings(Takes(Writer, Generic, TEXT("_large"), 2, 0.6, 1.6, 9013)));
		const TSharedRef<FJsonObject> DefaultMix = MakeShared<FJsonObject>();
		DefaultMix->SetNumberField(TEXT("pitch_jitter"), 0.06);
		// The concurrency here and the effect, impulse, ricochet and break speed below are
		// literals that repeat Generic's values, so a change to one of them has to be made in both
		// places.
		DefaultMix->SetNumberField(TEXT("concurrency"), 6);
		Default->SetObjectField(TEXT("mix"), DefaultMix);
		AddSet(*Slides, TEXT("default"), {Writer.Wave(TEXT("slide_default"), Scrape(Generic.SlideCutoffHz, 3.0, 1.5, 9060))});
		AddSet(*Rolls, TEXT("default"), {Writer.Wave(TEXT("roll_default"), Rumble(Generic.RollCutoffHz, 4.0, 1.5, 9061))});
		Default->SetStringField(TEXT("slide"), TEXT("default"));
		Default->SetStringField(TEXT("roll"), TEXT("default"));
		Default->SetStringField(TEXT("decal"), Writer.Write(TEXT("decals/decal_default.png"), DecalColourPng(Generic.Decal, 9000)));
		Default->SetStringField(TEXT("decal_normal"), Writer.Write(TEXT("decals/decal_default_normal.png"), DecalNormalPng(Generic.Decal, 9000)));
		Default->SetStringField(TEXT("effect"), TEXT("dust"));
		Default->SetNumberField(TEXT("impulse"), 1.0);
		Default->SetNumberField(TEXT("ricochet"), 0.0);
		Default->SetNumberField(TEXT("break_speed"), 0.0);
		Manifest->SetObjectField(TEXT("default"), Default);

		TArray<FString> Splashes;
		// Splashes belong to no material, so their list sits at the top level of the manifest.
		for (int32 Take = 0; Take < 3; ++Take) { Splashes.Add(Writer.Wave(FString::Printf(TEXT("splash_%02d"), Take + 1), Splash(9100 + Take))); }
		Manifest->SetField(TEXT("splash"), Strings(Splashes));

		FString Text;
		FJsonSerializer::Serialize(Manifest, TJsonWriterFactory<TCHAR, TPrettyJsonPrintPolicy<TCHAR>>::Create(&Text));
		// Saved after the sounds and images, and also when some of them failed, so a manifest on
		// disk does not prove a complete folder; the return value does.
		if (!FFileHelper::SaveStringToFile(Text + TEXT("\n"), *(Folder / TEXT("manifest.json"))))
		{
			UE_LOG(LogCore, Error, TEXT("Could not write %s"), *(Folder / TEXT("manifest.json")));
			return false;
		}
		return Writer.bOk;
	}
}
