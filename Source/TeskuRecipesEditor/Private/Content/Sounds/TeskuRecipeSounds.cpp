/*
 * Turns the WAV files named in a JSON manifest into sound waves and cues, and makes the
 * attenuation and concurrency objects that go with them. File lists pass through ReadFileList and
 * ImportWaves to ImportRecipeWave, which keeps its results in the build so that cues can share a
 * wave, and MakeSoundCue then assembles the node tree. MakeSharedSounds has to run before the row
 * and splash cues are made, because they take Build.ImpactAttenuation from the build.
 */
#include "Content/Sounds/TeskuRecipeSounds.h"

#include "Content/TeskuRecipeBuild.h"
#include "Dom/JsonValue.h"
#include "Misc/Paths.h"
#include "Modules/ModuleManager.h"
#include "Sound/SoundAttenuation.h"
#include "Sound/SoundCue.h"
#include "Sound/SoundNodeModulator.h"
#include "Sound/SoundNodeRandom.h"
#include "Sound/SoundNodeWavePlayer.h"
#include "Sound/SoundWave.h"
#include "Templates/Casts.h"
#include "UObject/Package.h"

namespace TeskuRecipeContent
{
	namespace
	{
		// Public lets other packages refer to the asset, standalone keeps it alive without
		// references, and transactional lets edits be undone.
		constexpr EObjectFlags AssetFlags = RF_Public | RF_Standalone | RF_Transactional;

		/** The files of a list: each element read as text (another type reads as empty and is refused as a file later). */
		TArray<FString> ReadFileList(const TArray<TSharedPtr<FJsonValue>>& Values)
		{
			TArray<FString> Files;
			for (const TSharedPtr<FJsonValue>& Value : Values)
			{
				FString File;
				if (Value) { Value->TryGetString(File); }
				Files.Add(File);
			}
			return Files;
		}

		// A key that is absent or holds something other than an array gives an empty list, which
		// the cue makers take to mean that no cue is wanted.
		TArray<FString> ReadFileList(const FJsonObject& Object, const TCHAR* Key)
		{
			const TArray<TSharedPtr<FJsonValue>>* Values = nullptr;
			return Object.TryGetArrayField(Key, Values) && Values ? ReadFileList(*Values) : TArray<FString>();
		}

		// Keeps one entry per file in list order, with null for a file that was refused or failed;
		// MakeSoundCue skips those entries.
		TArray<USoundWave*> ImportWaves(FTeskuRecipeBuild& Build, const TArray<FString>& Files)
		{
			TArray<USoundWave*> Waves;
			for (const FString& File : Files) { Waves.Add(ImportRecipeWave(Build, File)); }
			return Waves;
		}

		// The clamp comes before the cast because converting a double outside the int32 range is
		// undefined. Fractions are cut off, so 7.9 gives 7; zero and negative counts pass through
		// here and are raised to 1 in MakeConcurrency.
		int32 ReadVoices(const FJsonObject& Manifest, const TCHAR* Key, int32 Default)
		{
			double Value = 0.0;
			if (!Manifest.TryGetNumberField(Key, Value)) { return Default; }
			return int32(FMath::Clamp(Value, double(MIN_int32), double(MAX_int32)));
		}

		FString UpperFirst(const FString& Text)
		{
			return Text.IsEmpty() ? Text : Text.Left(1).ToUpper() + Text.Mid(1);
		}
	}

	// The checks run from cheap to costly: extension, asset name, source path, then the build's
	// earlier imports, and only then the import itself.
	USoundWave* ImportRecipeWave(FTeskuRecipeBuild& Build, const FString& RelativeFile)
	{
		// The module is loaded ahead of the import; for a module that is already loaded,
		// LoadModule just returns it, so repeating the call for each file costs little.
		FModuleManager::Get().LoadModule(TEXT("BinkAudioDecoder"));
		// Only waves belong in a wave list: anything else would go to the texture factory.
		if (FPaths::GetExtension(RelativeFile).ToLower() != TEXT("wav"))
		{
			Build.Warnings.Add(FString::Printf(TEXT("Not a WAV file: %s"), *RelativeFile));
			return nullptr;
		}
		FString BaseName;
		if (!SafeManifestName(Build, FPaths::GetBaseFilename(RelativeFile), BaseName)) { return nullptr; }
		FString FullPath;
		if (!ResolveSourceFile(Build, RelativeFile, FullPath)) { return nullptr; }
		const FString AssetName = TEXT("SW_Tesku_") + BaseName;
		// One import per asset name: a second import would replace the wave that earlier cues play.
		if (USoundWave* const* Imported = Build.Waves.Find(AssetName))
		{
			// Folders play no part in the asset name, so wood/hit.wav and stone/hit.wav meet at
			// the same one. The path stored with the first import tells such a clash from a plain
			// reuse of the same file, which gives no warning.
			const FString* First = Build.WaveFiles.Find(AssetName);
			if (First && !First->Equals(FullPath, ESearchCase::CaseSensitive))
			{
				Build.Warnings.Add(FString::Printf(TEXT("Wave files %s and %s both become %s; the first is used."), **First, *FullPath, *AssetName));
			}
			return *Imported;
		}
		USoundWave* Wave = Cast<USoundWave>(ImportSourceFile(Build, FullPath, RecipeFolder(TEXT("Audio/Waves")), AssetName));
		// A failed import is stored as null too, so later uses of the file return null at once
		// instead of trying and warning again.
		Build.Waves.Add(AssetName, Wave);
		Build.WaveFiles.Add(AssetName, FullPath);
		return Wave;
	}

	// Builds the tree from the leaves up: wave players under the random node, that node under the
	// modulator, and the modulator as the cue's root. Nodes are constructed through the cue, which
	// becomes their owner.
	USoundCue* MakeSoundCue(FTeskuRecipeBuild& Build, const FString& CueName, const TArray<USoundWave*>& Waves, float PitchMin, float PitchMax,
		float VolumeMin, float VolumeMax, USoundAttenuation* Attenuation, bool bLooping)
	{
		if (Waves.IsEmpty()) { return nullptr; }
		FString Name;
		if (!SafeManifestName(Build, CueName, Name)) { return nullptr; }
		UPackage* Package = PrepareRecipePackage(RecipeFolder(TEXT("Audio")), Name);
		if (!Package) { return nullptr; }
		USoundCue* Cue = NewObject<USoundCue>(Package, FName(*Name), AssetFlags);

		USoundNodeRandom* Random = Cue->ConstructSoundNode<USoundNodeRandom>();
		// Each wave is played once before any is picked again, which avoids quick repeats.
		Random->bRandomizeWithoutReplacement = true;
		for (USoundWave* Wave : Waves)
		{
			if (!Wave) { continue; }
			if (Random->ChildNodes.Num() >= Random->GetMaxChildNodes())
			{
				Build.Warnings.Add(FString::Printf(TEXT("Cue %s takes at most %d waves; the rest are left out."), *Name, Random->GetMaxChildNodes()));
				break;
			}
			USoundNodeWavePlayer* Player = Cue->ConstructSoundNode<USoundNodeWavePlayer>();
			if (bLooping)
			{
				// The wave is shared through the build, so this flag also holds for any other cue
				// that plays the same file.
				Wave->bLooping = true;
				Wave->PostEditChange();
				Player->bLooping = true;
			}
			Player->SetSoundWave(Wave);
			// InsertChildNode opens an empty slot at the end and also extends the random node's
			// per-child weights; adding to ChildNodes directly would leave those arrays out of
			// step. The next line fills the slot.
			Random->InsertChildNode(Random->ChildNodes.Num());
			Random->ChildNodes.Last() = Player;
		}

		// Sitting above the random node, the modulator applies its pitch and volume range to
		// whichever wave is picked. Equal limits of 1 leave the sound unchanged.
		USoundNodeModulator* Modulator = Cue->ConstructSoundNode<USoundNodeModulator>();
		Modulator->PitchMin = PitchMin;
		Modulator->PitchMax = PitchMax;
		Modulator->VolumeMin = VolumeMin;
		Modulator->VolumeMax = VolumeMax;
		Modulator->InsertChildNode(Modulator->ChildNodes.Num());
		Modulator->ChildNodes.Last() = Random;
		Cue->FirstNode = Modulator;
		if (Attenuation) { Cue->AttenuationSettings = Attenuation; }

		// Carries the finished node links over into the cue's editor graph, so it must follow the
		// last connection and the setting of FirstNode. The cached values on the next line are
		// likewise worked out from the complete tree.
		Cue->LinkGraphNodesFromSoundNodes();
		Cue->CacheAggregateValues();
		Cue->PostEditChange();
		RegisterNewAsset(Build, Cue);
		return Cue;
	}

	USoundCue* MakeRowCue(FTeskuRecipeBuild& Build, const FJsonObject& Row, const TCHAR* Key, const FString& CueName)
	{
		const TArray<FString> Files = ReadFileList(Row, Key);
		if (Files.IsEmpty()) { return nullptr; }
		return MakeSoundCue(Build, CueName, ImportWaves(Build, Files), 1.0f, 1.0f, 1.0f, 1.0f, Build.ImpactAttenuation, false);
	}

	USoundCue* MakeFootstepCue(FTeskuRecipeBuild& Build, const FJsonObject& Row, const FString& CueName)
	{
		const TArray<FString> Files = ReadFileList(Row, TEXT("footsteps"));
		if (Files.IsEmpty()) { return nullptr; }
		return MakeSoundCue(Build, CueName, ImportWaves(Build, Files), 0.9f, 1.1f, 0.75f, 0.95f, Build.ImpactAttenuation, false);
	}

	USoundCue* MakeSplashCue(FTeskuRecipeBuild& Build, const FJsonObject& Manifest)
	{
		const TArray<FString> Files = ReadFileList(Manifest, TEXT("splash"));
		if (Files.IsEmpty()) { return nullptr; }
		return MakeSoundCue(Build, TEXT("SC_Tesku_Splash"), ImportWaves(Build, Files), 0.9f, 1.1f, 0.85f, 1.0f, Build.ImpactAttenuation, false);
	}

	// A member may be a list of files or a single file: "wood": "a.wav" is treated like "wood":
	// ["a.wav"]. A missing set gives an empty map, and a member with an empty list is entered with
	// a null cue.
	TMap<FString, USoundCue*> MakeCueSet(FTeskuRecipeBuild& Build, const FJsonObject& Manifest, const TCHAR* SetKey, const TCHAR* Prefix, bool bLooping)
	{
		TMap<FString, USoundCue*> Cues;
		const TSharedPtr<FJsonObject>* Set = nullptr;
		if (!Manifest.TryGetObjectField(SetKey, Set) || !Set || !*Set) { return Cues; }
		for (const TPair<FString, TSharedPtr<FJsonValue>>& Member : (*Set)->Values)
		{
			TArray<FString> Files;
			if (Member.Value && Member.Value->Type == EJson::Array) { Files = ReadFileList(Member.Value->AsArray()); }
			else
			{
				FString File;
				if (Member.Value) { Member.Value->TryGetString(File); }
				Files.Add(File);
			}
			FString Key;
			// Checked before the import, so a refused key brings in no waves.
			if (!SafeManifestName(Build, Member.Key, Key)) { continue; }
			const TArray<USoundWave*> Waves = ImportWaves(Build, Files);
			// The map keeps the key as the manifest writes it, while the asset name uses the
			// checked key: if "wood" passes unchanged, the slide cue is SC_Tesku_Slide_Wood but is
			// found under "wood".
			Cues.Add(Member.Key, MakeSoundCue(Build, Prefix + UpperFirst(Key), Waves, 1.0f, 1.0f, 1.0f, 1.0f, Build.ImpactAttenuation, bLooping));
		}
		return Cues;
	}

	USoundAttenuation* MakeImpactAttenuation(FTeskuRecipeBuild& Build)
	{
		const FString Name = TEXT("SA_Tesku_Impacts");
		UPackage* Package = PrepareRecipePackage(RecipeFolder(TEXT("Audio")), Name);
		if (!Package) { return nullptr; }
		USoundAttenuation* Attenuation = NewObject<USoundAttenuation>(Package, FName(*Name), AssetFlags);
		FSoundAttenuationSettings& Settings = Attenuation->Attenuation;
		Settings.DistanceAlgorithm = EAttenuationDistanceModel::NaturalSound;
		// The default shape is a sphere, for which only X counts, as the radius. Sound is at full
		// volume within 200 cm and the falloff ends 4500 cm further out, at 4700 cm.
		Settings.AttenuationShapeExtents = FVector(200.0, 0.0, 0.0);
		Settings.FalloffDistance = 4500.0f;
		Settings.bAttenuate = true;
		Settings.bSpatialize = true;
		Settings.bAttenuateWithLPF = true;
		// The low-pass cutoff drops from 20000 Hz at 1500 cm to 5000 Hz at 6000 cm. That far point
		// lies beyond the end of the volume falloff, so the strongest filtering is not reached
		// before it.
		Settings.LPFRadiusMin = 1500.0f;
		Settings.LPFRadiusMax = 6000.0f;
		Settings.LPFFrequencyAtMin = 20000.0f;
		Settings.LPFFrequencyAtMax = 5000.0f;
		RegisterNewAsset(Build, Attenuation);
		return Attenuation;
	}

	USoundConcurrency* MakeConcurrency(FTeskuRecipeBuild& Build, const FString& Name, int32 Voices, EMaxConcurrentResolutionRule::Type Rule)
	{
		FString SafeName;
		if (!SafeManifestName(Build, Name, SafeName)) { return nullptr; }
		UPackage* Package = PrepareRecipePackage(RecipeFolder(TEXT("Audio/Concurrency")), SafeName);
		if (!Package) { return nullptr; }
		USoundConcurrency* Concurrency = NewObject<USoundConcurrency>(Package, FName(*SafeName), AssetFlags);
		// Guards against a manifest count of zero or less: 0 and -3 both become 1.
		Concurrency->Concurrency.MaxCount = FMath::Max(Voices, 1);
		// The limit counts voices across all owners together, not separately for each actor.
		Concurrency->Concurrency.bLimitToOwner = false;
		Concurrency->Concurrency.ResolutionRule = Rule;
		RegisterNewAsset(Build, Concurrency);
		return Concurrency;
	}

	USoundConcurrency* MakeRowConcurrency(FTeskuRecipeBuild& Build, const FString& RowName, int32 Voices)
	{
		// The prefix is joined on first, so MakeConcurrency checks the full name and applies the
		// same minimum of one voice.
		return MakeConcurrency(Build, TEXT("SCON_Tesku_Impacts_") + RowName, Voices, EMaxConcurrentResolutionRule::StopQuietest);
	}

	void MakeSharedSounds(FTeskuRecipeBuild& Build, const FJsonObject& Manifest)
	{
		// Must come first, as the cue sets below read this field when they build their cues.
		Build.ImpactAttenuation = MakeImpactAttenuation(Build);
		// The returned objects are not kept in a field of their own; MakeConcurrency has already
		// registered them with the build. The last argument of ReadVoices is the count used when
		// the manifest does not give a number.
		MakeConcurrency(Build, TEXT("SCON_Tesku_Impacts"), ReadVoices(Manifest, TEXT("concurrency_total"), 18), EMaxConcurrentResolutionRule::StopQuietest);
		MakeConcurrency(Build, TEXT("SCON_Tesku_Contacts"), ReadVoices(Manifest, TEXT("contact_voices"), 8), EMaxConcurrentResolutionRule::StopQuietest);
		MakeConcurrency(Build, TEXT("SCON_Tesku_Debris"), ReadVoices(Manifest, TEXT("debris_voices"), 3), EMaxConcurrentResolutionRule::StopOldest);
		// Slide and roll cues loop, while break and debris cues play through once.
		Build.SlideCues = MakeCueSet(Build, Manifest, TEXT("slides"), TEXT("SC_Tesku_Slide_"), true);
		Build.RollCues = MakeCueSet(Build, Manifest, TEXT("rolls"), TEXT("SC_Tesku_Roll_"), true);
		Build.BreakCues = MakeCueSet(Build, Manifest, TEXT("breaks"), TEXT("SC_Tesku_Break_"), false);
		Build.DebrisCues = MakeCueSet(Build, Manifest, TEXT("debris"), TEXT("SC_Tesku_Debris_"), false);
	}
}
