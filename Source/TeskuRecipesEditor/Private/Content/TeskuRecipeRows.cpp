/*
 * Turns one manifest row into one FTeskuImpactEffect. BuildProfileRow makes the row's own cues,
 * concurrency and decal under its cleaned name, and takes slide, roll, break and debris cues and
 * effects from the maps in Build, which must be filled before. One FRowAssetName is shared by all
 * the assets of a row. Optional values go through readers that leave the output alone when a key
 * is absent, so the defaults of FTeskuImpactEffect stay in force.
 */
#include "Content/TeskuRecipeRows.h"

#include "Content/Effects/TeskuRecipeEffects.h"
#include "Content/Materials/TeskuRecipeMaterials.h"
#include "Content/Sounds/TeskuRecipeSounds.h"
#include "Content/TeskuRecipeBuild.h"
#include "Content/TeskuRecipeManifest.h"
#include "Dom/JsonValue.h"
#include "Materials/MaterialInstanceConstant.h"
#include "NiagaraSystem.h"
#include "Sound/SoundConcurrency.h"
#include "Sound/SoundCue.h"

namespace TeskuRecipeContent
{
	namespace
	{
		/** The row's name as it stands in asset names, worked out (and warned about) only when an asset needs it. */
		class FRowAssetName
		{
		public:
			FRowAssetName(FTeskuRecipeBuild& InBuild, const FString& InText) : Build(InBuild), Text(InText) {}

			/** The safe name, or null when the row's name gives none (warned once). */
			const FString* Get()
			{
				// The answer is kept, so a row that needs several assets under an unusable name
				// warns once and not once per asset. The returned pointer refers to this object's
				// own string and is valid only as long as the object lives.
				if (!bAsked)
				{
					bAsked = true;
					bUsable = SafeManifestName(Build, Text, Safe);
				}
				return bUsable ? &Safe : nullptr;
			}

		private:
			FTeskuRecipeBuild& Build;
			const FString Text;
			FString Safe;
			bool bAsked = false;
			bool bUsable = false;
		};

		TSoftObjectPtr<USoundBase> Sound(USoundCue* Cue) { return TSoftObjectPtr<USoundBase>(Cue); }

		USoundCue* RowCue(FTeskuRecipeBuild& Build, const FJsonObject& Row, const TCHAR* Key, FRowAssetName& Name, const TCHAR* Format)
		{
			// The list is checked before the name, so a row without these sounds does not warn
			// about a name it never needed.
			if (!HasListItems(Row, Key)) { return nullptr; }
			const FString* Safe = Name.Get();
			// Format must hold exactly one %s: "SC_Tesku_Impact_%s_Small" with the name Stone
			// gives "SC_Tesku_Impact_Stone_Small".
			return Safe ? MakeRowCue(Build, Row, Key, FString::Printf(Format, **Safe)) : nullptr;
		}

		USoundCue* FindCue(const TMap<FString, USoundCue*>& Cues, const FString& Key)
		{
			// Null stands for an empty key, an unknown key and a cue stored as null alike, and
			// ends up as an empty sound reference in the row.
			USoundCue* const* Found = Key.IsEmpty() ? nullptr : Cues.Find(Key);
			return Found ? *Found : nullptr;
		}

		UNiagaraSystem* FindEffect(const FTeskuRecipeBuild& Build, const FString& Name)
		{
			UNiagaraSystem* const* Found = Name.IsEmpty() ? nullptr : Build.Effects.Find(Name);
			return Found ? *Found : nullptr;
		}

		/** The dust colour of the manifest's effect of that name, when there is one. */
		bool FindDustColour(const FTeskuRecipeBuild& Build, const FString& EffectName, FLinearColor& OutColour)
		{
			// Reads the manifest and not the made systems, so the colour is found even when the
			// Niagara system itself could not be made.
			const TSharedPtr<FJsonObject> Effect = Build.EffectsManifest.IsValid() ? FindObjectMember(*Build.EffectsManifest, EffectName) : nullptr;
			if (!Effect.IsValid()) { return false; }
			OutColour = EffectColour(*Effect);
			return true;
		}

		void ReadFloat(const FJsonObject& Object, const TCHAR* Key, float& Out)
		{
			double Number = 0.0;
			if (Object.TryGetNumberField(Key, Number)) { Out = (float)Number; }
		}

		// Copies the row's "mix" object into the effect. An absent key leaves its field unchanged,
		// so a mix may name just the values it wants to alter.
		void ApplyMix(FTeskuRecipeBuild& Build, const FJsonObject& Mix, FRowAssetName& Name, FTeskuImpactEffect& Effect)
		{
			FTeskuImpactMixing& Mixing = Effect.Mixing;
			ReadPair(Mix, TEXT("energy_j"), Mixing.EnergyRangeJ);
			ReadPair(Mix, TEXT("lowpass_hz"), Mixing.LowPassHz);
			ReadPair(Mix, TEXT("brightness_speed"), Mixing.BrightnessSpeedCmS);
			ReadFloat(Mix, TEXT("loudness_db"), Mixing.LoudnessRangeDb);
			ReadFloat(Mix, TEXT("floor_j_per_kg"), Mixing.SilentBelowJPerKg);
			ReadFloat(Mix, TEXT("size_pitch_exponent"), Mixing.SizePitchExponent);
			ReadFloat(Mix, TEXT("max_semitones"), Mixing.MaxSemitones);
			ReadFloat(Mix, TEXT("ai_noise"), Mixing.AINoiseLoudness);
			double Jitter = 0.0;
			// The jitter is a spread around normal pitch: 0.06 gives a range of 0.94 to 1.06.
			if (Mix.TryGetNumberField(TEXT("pitch_jitter"), Jitter)) { Effect.PitchRange = FVector2D(1.0 - Jitter, 1.0 + Jitter); }
			double Flash = 0.0;
			// The manifest value is doubled, so a flash of 5 becomes 10 candela.
			if (Mix.TryGetNumberField(TEXT("flash"), Flash)) { Effect.FlashCandela = (float)(2.0 * Flash); }
			// Six voices apply when "concurrency" is absent; the concurrency asset is made either
			// way, as long as the row's name is usable.
			int32 Voices = 6;
			Mix.TryGetNumberField(TEXT("concurrency"), Voices);
			if (const FString* Safe = Name.Get())
			{
				Effect.Concurrency = TSoftObjectPtr<USoundConcurrency>(MakeRowConcurrency(Build, *Safe, Voices));
			}
		}
	}

	FRecipeSizes ReadRecipeSizes(const FJsonObject& Manifest)
	{
		FRecipeSizes Sizes;
		TArray<double> Numbers;
		// ReadNumbers accepts three or more, so the second test is what refuses a longer list:
		// four numbers leave the default of 6, 20 and 70 cm.
		if (ReadNumbers(Manifest, TEXT("sizes_cm"), 3, Numbers) && Numbers.Num() == 3) { Sizes.ReferenceCm = FVector(Numbers[0], Numbers[1], Numbers[2]); }
		ReadPair(Manifest, TEXT("size_bands_cm"), Sizes.BandsCm);
		return Sizes;
	}

	FTeskuImpactEffect BuildProfileRow(FTeskuRecipeBuild& Build, const FJsonObject& Row, const FRecipeSizes& Sizes)
	{
		FTeskuImpactEffect Effect;
		const FString RowName = Row.GetStringField(TEXT("name"));
		FRowAssetName Name(Build, RowName);
		Effect.Name = FName(*RowName);
		const TArray<TSharedPtr<FJsonValue>>* Classes = nullptr;
		if (Row.TryGetArrayField(TEXT("classes"), Classes))
		{
			for (const TSharedPtr<FJsonValue>& Class : *Classes) { Effect.MaterialClasses.Add(FName(*(Class.IsValid() ? Class->AsString() : FString()))); }
		}

		Effect.Sound = Sound(RowCue(Build, Row, TEXT("impacts"), Name, TEXT("SC_Tesku_Impact_%s")));
		Effect.SoundSmall = Sound(RowCue(Build, Row, TEXT("impacts_small"), Name, TEXT("SC_Tesku_Impact_%s_Small")));
		Effect.SoundLarge = Sound(RowCue(Build, Row, TEXT("impacts_large"), Name, TEXT("SC_Tesku_Impact_%s_Large")));
		Effect.SizeReferenceCm = Sizes.ReferenceCm;
		Effect.SizeBandsCm = Sizes.BandsCm;
		if (HasListItems(Row, TEXT("footsteps")))
		{
			if (const FString* Safe = Name.Get())
			{
				Effect.FootstepSound = Sound(MakeFootstepCue(Build, Row, FString::Printf(TEXT("SC_Tesku_Step_%s"), **Safe)));
			}
		}

		const TSharedPtr<FJsonObject>* Mix = nullptr;
		if (Row.TryGetObjectField(TEXT("mix"), Mix) && Mix->IsValid()) { ApplyMix(Build, **Mix, Name, Effect); }
		// Set after the mix and the same for all rows; no manifest key changes it.
		Effect.VolumeRange = FVector2D(0.88, 1.0);

		FString Key;
		if (Row.TryGetStringField(TEXT("slide"), Key)) { Effect.SlideSound = Sound(FindCue(Build.SlideCues, Key)); }
		if (Row.TryGetStringField(TEXT("roll"), Key)) { Effect.RollSound = Sound(FindCue(Build.RollCues, Key)); }
		if (Row.TryGetStringField(TEXT("break"), Key))
		{
			// The debris sound depends on the break sound: a key missing from BreakCues leaves
			// both unset, even when DebrisCues has it.
			if (USoundCue* Break = FindCue(Build.BreakCues, Key))
			{
				Effect.BreakSound = Sound(Break);
				Effect.DebrisSound = Sound(FindCue(Build.DebrisCues, Key));
			}
		}

		if (!Row.GetStringField(TEXT("decal")).IsEmpty())
		{
			if (const FString* Safe = Name.Get()) { Effect.Decal = TSoftObjectPtr<UMaterialInterface>(MakeRowDecal(Build, Row, *Safe)); }
		}
		ReadPair(Row, TEXT("decal_size"), Effect.DecalSize);
		Effect.DecalLifetime = 30.0f;

		const FString EffectName = Row.GetStringField(TEXT("effect"));
		Effect.Effect = TSoftObjectPtr<UNiagaraSystem>(FindEffect(Build, EffectName));
		// An effect the manifest does not define leaves the default dust colour in place.
		FindDustColour(Build, EffectName, Effect.DustColour);
		FString Secondary;
		if (Row.TryGetStringField(TEXT("effect2"), Secondary))
		{
			Effect.SecondaryEffect = TSoftObjectPtr<UNiagaraSystem>(FindEffect(Build, Secondary));
			// A secondary effect overrides the colour only when it is "dust" in any case. With
			// "sparks" first and "Dust" second, the colour of "sparks" is read and then replaced
			// by that of "dust".
			if (Secondary.Equals(TEXT("dust"), ESearchCase::IgnoreCase)) { FindDustColour(Build, Secondary, Effect.DustColour); }
		}

		// Unlike the optional values above, these three give 0 when the key is absent and not the
		// default of FTeskuImpactEffect.
		Effect.ImpulseScale = (float)Row.GetNumberField(TEXT("impulse"));
		Effect.RicochetChance = (float)Row.GetNumberField(TEXT("ricochet"));
		Effect.BreakSpeed = (float)Row.GetNumberField(TEXT("break_speed"));
		return Effect;
	}
}
