// Playing a profile row for one impact: voice, effects, decal, flash, AI noise and the event.
#include "AudioDevice.h"
#include "Components/AudioComponent.h"
#include "Components/DecalComponent.h"
#include "Components/PrimitiveComponent.h"
#include "CoreGlobals.h"
#include "Engine/Engine.h"
#include "Engine/World.h"
#include "Kismet/GameplayStatics.h"
#include "Materials/MaterialInterface.h"
#include "Math/RotationMatrix.h"
#include "Misc/App.h"
#include "NiagaraComponent.h"
#include "NiagaraFunctionLibrary.h"
#include "NiagaraSystem.h"
#include "Perception/AISense_Hearing.h"
#include "Sound/SoundBase.h"
#include "Sound/SoundConcurrency.h"
#include "TeskuImpactLibrary.h"
#include "TeskuImpactMixes.h"
#include "TeskuImpactProfile.h"
#include "TeskuImpactSubsystem.h"
#include "TeskuRecipeAssets.h"
#include "TeskuRecipesLog.h"
#include "TeskuRecipesSettings.h"
#include "TimerManager.h"

namespace Tesku::Private::ImpactPlayback
{
	/** One impact to play, whatever made it. */
	struct FRequest
	{
		// Chooses, in Play, which of the row's assets are used; the default is the kind that needs
		// a hard hit before it shows effects.
		ETeskuImpactKind Kind = ETeskuImpactKind::Collision;
		FTeskuImpactMix Mix;
		// Play clamps this to zero or more. It drives effect size, the hard-hit test at 0.6 and
		// the flash, but never the volume, which is already inside Mix.
		float Strength = 0.0f;
		// When null, Play uses the actor behind the context object instead.
		AActor* Source = nullptr;
		// Set for physical collisions only, which can repeat many times while a body rattles;
		// PlayImpact leaves it false, so its calls are not held back by the gate.
		bool bRetriggerGate = false;
		// Speed and mass are only carried through to the event. They stay zero when the impact
		// came from a plain intensity.
		float SpeedCmS = 0.0f;
		float MassKg = 0.0f;
	};

	// Tests each component against 1e-4, which is how the two helpers below recognise a hit result
	// whose vectors were never filled in.
	bool IsNearlyZeroVector(const FVector& Vector)
	{
		return FMath::Abs(Vector.X) <= 1e-4 && FMath::Abs(Vector.Y) <= 1e-4 && FMath::Abs(Vector.Z) <= 1e-4;
	}

	FVector ImpactLocation(const FHitResult& Hit)
	{
		return IsNearlyZeroVector(Hit.ImpactPoint) ? Hit.Location : Hit.ImpactPoint;
	}

	// Falls back to world up, because effects, decal and flash all need a usable direction and a
	// zero vector has none.
	FVector ImpactNormal(const FHitResult& Hit)
	{
		return IsNearlyZeroVector(Hit.ImpactNormal) ? FVector::UpVector : Hit.ImpactNormal;
	}

	/** The actor of a context object: itself, or the owner of a component. */
	AActor* ContextActor(const UObject* WorldContextObject)
	{
		// The context arrives const, but events and AI noise need a mutable actor. A null context
		// fails both casts and ends as null.
		if (const AActor* Actor = Cast<AActor>(WorldContextObject)) { return const_cast<AActor*>(Actor); }
		if (const UActorComponent* Component = Cast<UActorComponent>(WorldContextObject)) { return Component->GetOwner(); }
		return nullptr;
	}

	UWorld* WorldOf(const UObject* WorldContextObject)
	{
		return WorldContextObject ? WorldContextObject->GetWorld() : nullptr;
	}

	// Collects the row's limit and the project's limit, skipping whichever does not load. Both go
	// to the same voice, so it has to satisfy the two together; the array may be empty.
	TArray<USoundConcurrency*> ImpactVoiceLimits(const FTeskuImpactEffect& Row)
	{
		TArray<USoundConcurrency*> Limits;
		if (USoundConcurrency* RowLimit = LoadRecipeAsset(Row.Concurrency)) { Limits.Add(RowLimit); }
		if (USoundConcurrency* ProjectLimit = LoadRecipeAsset(UTeskuRecipesSettings::Get().ImpactConcurrency)) { Limits.Add(ProjectLimit); }
		return Limits;
	}

	void LogVoice(const USoundBase* Sound, float Volume, float Pitch, float LowPassHz)
	{
		UE_LOG(LogTeskuRecipes, Verbose, TEXT("Sound %s volume=%.2f pitch=%.2f lowpass=%.0f app=%.4f"), *Sound->GetName(), Volume, Pitch, LowPassHz, FApp::GetCurrentTime());
	}

	/** Plays a voice and says whether one started; only a started voice counts as played. */
	bool PlayLoggedVoice(UWorld* World, USoundBase* Sound, const FVector& Location, float Volume, float Pitch, float LowPassHz, const TArray<USoundConcurrency*>& Limits)
	{
		// Asks for auto-destroy, since the component is not kept here and nobody else would clean
		// it up once the sound ends.
		if (!UTeskuImpactLibrary::PlayVoice(World, Sound, Location, Volume, Pitch, LowPassHz, Limits, true)) { return false; }
		LogVoice(Sound, Volume, Pitch, LowPassHz);
		return true;
	}

	/** The surface's hue at the dust's brightness, so a tint never makes the effect brighter or darker than the row meant. */
	FLinearColor EffectColour(const FHitResult& Hit, const FLinearColor& Dust)
	{
		// Dust doubles as the fallback colour. If it comes back unchanged there is nothing to
		// rescale.
		FLinearColor Colour = UTeskuImpactLibrary::SurfaceColour(Hit, Dust);
		const float Luminance = Colour.GetLuminance();
		if (!Colour.Equals(Dust, 1e-4f) && Luminance > 1e-4f)
		{
			// Example: dust of luminance 0.3 on a grey surface of 0.6 gives a scale of 0.5, so the
			// tint becomes grey 0.3. A nearly black surface skips this step, as the division would
			// blow up.
			const float Scale = Dust.GetLuminance() / Luminance;
			Colour = FLinearColor(Colour.R * Scale, Colour.G * Scale, Colour.B * Scale, 1.0f);
		}
		return Colour;
	}

	// Spawns each system with its Z axis along Up and tints it with the surface colour. Size
	// follows the square root of Strength, held between 0.4 and 1.6: strength 0.16 or less gives
	// 0.4, strength 1 gives 1, and 2.56 or more gives 1.6, each multiplied by the row's random
	// scale.
	void SpawnEffects(UWorld* World, const FHitResult& Hit, const FTeskuImpactEffect& Row, const TArray<UNiagaraSystem*>& Systems, const FVector& Location,
		const FVector& Up, float Strength, FTeskuImpactResult& Result)
	{
		if (Systems.IsEmpty()) { return; }
		const FRotator Rotation = FRotationMatrix::MakeFromZ(Up).Rotator();
		const FLinearColor Colour = EffectColour(Hit, Row.DustColour);
		for (UNiagaraSystem* System : Systems)
		{
			// Drawn inside the loop, so the main and secondary systems of one impact can differ in
			// size.
			const float Scale = TeskuImpactMixes::Draw(Row.EffectScale) * FMath::Clamp(FMath::Sqrt(Strength), 0.4f, 1.6f);
			// The last argument asks for a cull check before spawning, so a null return is an
			// ordinary outcome and only skips this system.
			UNiagaraComponent* Effect = UNiagaraFunctionLibrary::SpawnSystemAtLocation(World, System, Location, Rotation, FVector(Scale), true, true, ENCPoolMethod::None, true);
			if (!Effect) { continue; }
			Effect->SetVariableLinearColor(FName(TEXT("SurfaceColour")), Colour);
			// The result has room for one system, so it keeps the first that really spawned.
			if (!Result.Effect) { Result.Effect = System; }
		}
	}

	void PlaceBulletDecal(UWorld* World, const FHitResult& Hit, const FTeskuImpactEffect& Row, const FVector& Location, const FVector& Normal,
		UTeskuImpactSubsystem* Subsystem, FTeskuImpactResult& Result)
	{
		UMaterialInterface* Material = LoadRecipeAsset(Row.Decal);
		if (!Material) { return; }
		// A drawn size is a full width, hence the halving below: 10 cm becomes half-extents of 5.
		const float Size = TeskuImpactMixes::Draw(Row.DecalSize);
		// The decal box reaches 4 cm into and out of the surface; its size holds half-extents.
		const FVector DecalSize(4.0, Size * 0.5, Size * 0.5);
		// A decal projects along its X axis, so X is turned into the surface, against the normal.
		// The random roll then spins the mark around that axis, which keeps repeated holes from
		// looking identical.
		FRotator Rotation = (-Normal).Rotation();
		Rotation.Roll = TeskuImpactMixes::UnitDraw() * 360.0 - 180.0;
		// Zero means the decal has no time limit; it then goes only through the decal cap or along
		// with its world or component.
		const float Lifetime = FMath::Max(TeskuImpactMixes::Finite(Row.DecalLifetime), 0.0f);
		UPrimitiveComponent* Component = Hit.GetComponent();
		// On a movable component the decal is attached, so the mark travels with it.
		// KeepWorldPosition is needed because Location and Rotation are world-space values. Other
		// hits, including those without a component, get a decal fixed in the world.
		UDecalComponent* Decal = Component && Component->IsMovable()
			? UGameplayStatics::SpawnDecalAttached(Material, DecalSize, Component, NAME_None, Location, Rotation, EAttachLocation::KeepWorldPosition, Lifetime)
			: UGameplayStatics::SpawnDecalAtLocation(World, Material, DecalSize, Location, Rotation, Lifetime);
		if (!Decal) { return; }
		// Zero turns off fading by screen size, so small marks do not vanish at a distance.
		Decal->SetFadeScreenSize(0.0f);
		// The delay and the fade add up to the lifetime: with 10 seconds the fade starts at 8 and
		// lasts 2. The final false keeps the fade from destroying the owning actor.
		if (Lifetime > 0.0f) { Decal->SetFadeOut(0.8f * Lifetime, 0.2f * Lifetime, false); }
		if (Subsystem) { Subsystem->AddDecal(Decal, UTeskuRecipesSettings::Get().MaxDecals); }
		Result.Decal = Material;
	}

	// The tag AI listeners receive: the material class when it is known, otherwise the name of the
	// matched row.
	FString NoiseTag(const FTeskuImpactResult& Result)
	{
		return Result.Material.MaterialClass.IsEmpty() ? Result.Row.ToString() : Result.Material.MaterialClass;
	}

	// Copies material, row, match and mix out of Result, so call it only once those are final.
	// Sound is the one that was chosen; bPlayed says whether a voice started, so a listener with
	// its own audio can tell the two cases apart.
	FTeskuImpactEvent MakeEvent(ETeskuImpactEventKind Kind, const FTeskuImpactResult& Result, float Strength, float SpeedCmS, float MassKg, int32 Pieces,
		const FVector& Location, const FVector& Normal, const FHitResult& Hit, AActor* Source, USoundBase* Sound, bool bPlayed)
	{
		FTeskuImpactEvent Event;
		Event.Kind = Kind;
		Event.Contact = ETeskuContactKind::None;
		Event.Material = Result.Material;
		Event.Row = Result.Row;
		Event.MatchedBy = Result.MatchedBy;
		Event.Mix = Result.Mix;
		Event.Strength = Strength;
		Event.SpeedCmS = SpeedCmS;
		Event.MassKg = MassKg;
		Event.Pieces = Pieces;
		Event.Location = Location;
		Event.Normal = Normal;
		Event.Hit = Hit;
		Event.Source = Source;
		Event.Sound = Sound;
		Event.bPlayedBuiltInSound = bPlayed;
		return Event;
	}

	// Shared by PlayImpact and PlayPhysicalImpact. It describes the hit, applies the gate, picks
	// assets by kind, then runs decal, effects, flash, voice, noise and event in that order.
	// Without a profile or world it returns the description alone and plays nothing.
	FTeskuImpactResult Play(const UObject* WorldContextObject, const FHitResult& Hit, const FRequest& Request, UTeskuImpactProfile* CallerProfile)
	{
		FTeskuImpactResult Result = UTeskuImpactLibrary::DescribeImpact(Hit, CallerProfile);
		UTeskuImpactProfile* Profile = UTeskuImpactLibrary::ResolveProfile(CallerProfile);
		UWorld* World = WorldOf(WorldContextObject);
		if (!Profile || !World) { return Result; }
		const FTeskuImpactEffect& Row = Profile->FindEffect(Result.Material);
		const FVector Location = ImpactLocation(Hit);
		const FVector Normal = ImpactNormal(Hit);
		const float Strength = FMath::Max(TeskuImpactMixes::Finite(Request.Strength), 0.0f);
		AActor* Source = Request.Source ? Request.Source : ContextActor(WorldContextObject);
		UTeskuImpactSubsystem* Subsystem = UTeskuImpactSubsystem::Get(World);
		const UTeskuRecipesSettings& Settings = UTeskuRecipesSettings::Get();

		// An inaudible mix is tested first, so it never reaches AllowSound and cannot use up the
		// actor's retrigger window. A throttled impact stops here completely: no decal, effect,
		// noise or event.
		if (!Request.Mix.bAudible || (Request.bRetriggerGate && Subsystem && !Subsystem->AllowSound(Source)))
		{
			Result.bThrottled = true;
			return Result;
		}
		FTeskuImpactMix Mix = Request.Mix;
		// Taken from the mix before the random volume draw, so what AI hears does not vary with
		// that jitter.
		float AILoudness = Mix.Loudness * Row.Mixing.AINoiseLoudness;

		USoundBase* Sound = nullptr;
		TArray<UNiagaraSystem*> Systems;
		// Filled only for bullets and collisions; footsteps and splashes pass an empty list.
		TArray<USoundConcurrency*> Limits;
		FVector EffectUp = Normal;
		// Physical impacts arrive with strength at 1.2 times loudness, so a collision counts as
		// hard from a loudness of 0.5.
		const bool bHard = Strength >= 0.6f;
		switch (Request.Kind)
		{
		case ETeskuImpactKind::Bullet:
		case ETeskuImpactKind::Collision:
			Sound = UTeskuImpactLibrary::SoundForSize(Row, Mix.Size);
			// Bullets show effects at any strength, while soft collisions make a sound only.
			if (Request.Kind == ETeskuImpactKind::Bullet || bHard)
			{
				if (UNiagaraSystem* System = LoadRecipeAsset(Row.Effect)) { Systems.Add(System); }
				if (UNiagaraSystem* System = LoadRecipeAsset(Row.SecondaryEffect)) { Systems.Add(System); }
			}
			Limits = ImpactVoiceLimits(Row);
			// A shot is never quieter to AI than the row's own value: with a row value of 1 and a
			// mix loudness of 0.4, the product 0.4 is raised back to 1.
			if (Request.Kind == ETeskuImpactKind::Bullet) { AILoudness = FMath::Max(Row.Mixing.AINoiseLoudness, AILoudness); }
			break;
		case ETeskuImpactKind::Footstep:
			Sound = LoadRecipeAsset(Row.FootstepSound);
			if (!Sound)
			{
				Sound = LoadRecipeAsset(Row.Sound);
				// The full impact sound stands in for a missing footstep sound, so it is turned
				// down: a volume of 0.8 becomes 0.28.
				Mix.Volume *= 0.35f;
			}
			AILoudness *= 0.5f;
			break;
		case ETeskuImpactKind::Splash:
		{
			// Sound and effect fall back to the Default row independently, so a row may override
			// just one of them.
			Sound = LoadRecipeAsset(Row.SplashSound);
			if (!Sound) { Sound = LoadRecipeAsset(Profile->Default.SplashSound); }
			UNiagaraSystem* Splash = LoadRecipeAsset(Row.SplashEffect);
			if (!Splash) { Splash = LoadRecipeAsset(Profile->Default.SplashEffect); }
			if (Splash) { Systems.Add(Splash); }
			// A splash rises straight up whatever the slope of the surface that was hit.
			EffectUp = FVector::UpVector;
			break;
		}
		default:
			break;
		}

		if (Request.Kind == ETeskuImpactKind::Bullet && Settings.bPlayBuiltInDecals) { PlaceBulletDecal(World, Hit, Row, Location, Normal, Subsystem, Result); }
		if (Settings.bPlayBuiltInEffects)
		{
			SpawnEffects(World, Hit, Row, Systems, Location, EffectUp, Strength, Result);
			const bool bFlashes = Request.Kind == ETeskuImpactKind::Bullet || (Request.Kind == ETeskuImpactKind::Collision && bHard);
			if (bFlashes && Row.FlashCandela > 0.0f && Subsystem)
			{
				// The light sits 4 cm off the surface so that it can illuminate it. Brightness
				// follows strength within 0.3 to 1.2: a 100 candela row gives 100 at strength 1
				// and 120 at strength 2. It lasts 0.07 seconds and reaches 120 cm.
				Subsystem->Flash(Location + Normal * 4.0, FLinearColor(1.0f, 0.62f, 0.25f, 1.0f), FMath::Clamp(Strength, 0.3f, 1.2f) * Row.FlashCandela, 0.07f, 120.0f);
			}
		}

		// The jitter multiplies the local copy, and the jittered values are what the result, the
		// event and the debug line report.
		Mix.Volume *= TeskuImpactMixes::Draw(Row.VolumeRange);
		Mix.Pitch *= TeskuImpactMixes::Draw(Row.PitchRange);
		bool bPlayed = false;
		if (Sound && Mix.Volume > 0.0f && Settings.bPlayBuiltInSounds && PlayLoggedVoice(World, Sound, Location, Mix.Volume, Mix.Pitch, Mix.LowPassHz, Limits))
		{
			Result.Sound = Sound;
			bPlayed = true;
		}
		Result.Mix = Mix;
		// The outcome is only returned to the caller; nothing here deflects the shot, and the
		// event does not carry it.
		if (Request.Kind == ETeskuImpactKind::Bullet && Row.RicochetChance > 0.0f) { Result.bRicochet = TeskuImpactMixes::UnitDraw() < Row.RicochetChance; }

		// Reported whether or not a voice started, so turning off built-in sounds does not make AI
		// deaf.
		UTeskuImpactLibrary::ReportNoise(World, Location, AILoudness, Source, NoiseTag(Result));
		if (Subsystem)
		{
			Subsystem->Broadcast(MakeEvent(ToEventKind(Request.Kind), Result, Strength, Request.SpeedCmS, Request.MassKg, 0, Location, Normal, Hit, Source, Sound, bPlayed));
		}
		if (Settings.bDebugDraw && GEngine)
		{
			// The key -1 adds a new line for each impact instead of replacing the previous one.
			GEngine->AddOnScreenDebugMessage(-1, 3.0f, FColor::White,
				FString::Printf(TEXT("%s (%s) -> %s [%s] vol %.2f pitch %.2f lp %.0f"), *Result.Material.MaterialClass, *Result.Material.Substrate,
					*Result.Row.ToString(), *Result.MatchedBy, Mix.Volume, Mix.Pitch, Mix.LowPassHz));
		}
		return Result;
	}
}

// Resolves the material and its row without playing anything. Play and PlayBreak both start from
// this result, and it is also what they return when they cannot go on.
FTeskuImpactResult UTeskuImpactLibrary::DescribeImpact(const FHitResult& Hit, UTeskuImpactProfile* Profile)
{
	FTeskuImpactResult Result;
	Result.Material = ResolveHitMaterial(Hit);
	UTeskuImpactProfile* Resolved = ResolveProfile(Profile);
	if (!Resolved)
	{
		// Lets a caller tell a missing profile from a hit that merely fell through to the Default
		// row.
		Result.MatchedBy = TEXT("no_profile");
		return Result;
	}
	const FTeskuImpactEffect& Row = Resolved->FindEffect(Result.Material, &Result.MatchedBy);
	Result.Row = Row.Name;
	Result.ImpulseScale = Row.ImpulseScale;
	return Result;
}

// Entry point for callers that know only an intensity. It builds the mix from the row and hands
// over to Play. If no profile resolves, the mix keeps its defaults, which does no harm because
// Play returns before reading it.
FTeskuImpactResult UTeskuImpactLibrary::PlayImpact(const UObject* WorldContextObject, const FHitResult& Hit, ETeskuImpactKind Kind, float Intensity,
	UTeskuImpactProfile* Profile)
{
	using namespace Tesku::Private::ImpactPlayback;
	const float Strength = FMath::Max(TeskuImpactMixes::Finite(Intensity), 0.0f);
	FRequest Request;
	Request.Kind = Kind;
	Request.Strength = Strength;
	if (UTeskuImpactProfile* Resolved = ResolveProfile(Profile))
	{
		const FTeskuImpactEffect& Row = Resolved->FindEffect(ResolveHitMaterial(Hit));
		// Only these two kinds choose a sound by size; for the others 0 stands for unknown.
		const bool bSized = Kind == ETeskuImpactKind::Bullet || Kind == ETeskuImpactKind::Collision;
		Request.Mix = TeskuImpactMixes::IntensityMix(Row, Kind, Strength, bSized ? SoundingSizeCm(Hit.GetComponent()) : 0.0f);
	}
	return Play(WorldContextObject, Hit, Request, Profile);
}

// Entry point for real physics: ComputeMix turns speed, mass and size into the mix, and strength
// follows from its loudness.
FTeskuImpactResult UTeskuImpactLibrary::PlayPhysicalImpact(const UObject* WorldContextObject, const FHitResult& Hit, ETeskuImpactKind Kind,
	const FTeskuImpactPhysics& Physics, UTeskuImpactProfile* Profile)
{
	using namespace Tesku::Private::ImpactPlayback;
	UTeskuImpactProfile* Resolved = ResolveProfile(Profile);
	if (!Resolved) { return DescribeImpact(Hit, nullptr); }
	const FTeskuImpactEffect& Row = Resolved->FindEffect(ResolveHitMaterial(Hit));
	// A cleaned copy, so bad numbers do not reach the mix and the caller's struct stays untouched.
	FTeskuImpactPhysics Sounding = Physics;
	Sounding.SpeedCmS = TeskuImpactMixes::Finite(Physics.SpeedCmS);
	Sounding.MassKg = TeskuImpactMixes::Finite(Physics.MassKg);
	Sounding.SizeCm = TeskuImpactMixes::Finite(Physics.SizeCm);
	// A size of zero or less means the caller did not know it, so it is measured from the
	// component that was hit.
	if (Sounding.SizeCm <= 0.0f)
	{
		const bool bSized = Kind == ETeskuImpactKind::Bullet || Kind == ETeskuImpactKind::Collision;
		Sounding.SizeCm = bSized ? SoundingSizeCm(Hit.GetComponent()) : 0.0f;
	}
	FRequest Request;
	Request.Kind = Kind;
	Request.Mix = ComputeMix(Row, Sounding);
	Request.Strength = Request.Mix.Loudness * 1.2f;
	Request.Source = Sounding.Source;
	Request.bRetriggerGate = Kind == ETeskuImpactKind::Collision;
	Request.SpeedCmS = Sounding.SpeedCmS;
	Request.MassKg = Sounding.MassKg;
	return Play(WorldContextObject, Hit, Request, Profile);
}

// Plays a breakage directly instead of through Play: there is no retrigger gate, decal, flash or
// random jitter. The break sound comes at once and a patter of debris may follow.
FTeskuImpactResult UTeskuImpactLibrary::PlayBreak(const UObject* WorldContextObject, const FHitResult& Hit, int32 Pieces, float MassKg, UTeskuImpactProfile* Profile)
{
	using namespace Tesku::Private::ImpactPlayback;
	FTeskuImpactResult Result = DescribeImpact(Hit, Profile);
	UTeskuImpactProfile* Resolved = ResolveProfile(Profile);
	UWorld* World = WorldOf(WorldContextObject);
	if (!Resolved || !World) { return Result; }
	const FTeskuImpactEffect& Row = Resolved->FindEffect(Result.Material);
	const FVector Location = ImpactLocation(Hit);
	const FVector Normal = ImpactNormal(Hit);
	const float Mass = TeskuImpactMixes::Finite(MassKg);
	const UTeskuRecipesSettings& Settings = UTeskuRecipesSettings::Get();
	AActor* Instigator = ContextActor(WorldContextObject);
	UTeskuImpactSubsystem* Subsystem = UTeskuImpactSubsystem::Get(World);

	const TeskuImpactMixes::FBreakMix Break = TeskuImpactMixes::BreakMix(Row, Pieces, Mass, SoundingSizeCm(Hit.GetComponent()));
	USoundBase* Sound = LoadRecipeAsset(Row.BreakSound);
	// Without a break sound, the row's impact sound for this size is used.
	if (!Sound) { Sound = SoundForSize(Row, Break.Mix.Size); }
	bool bPlayed = false;
	// 20000 Hz lies above the threshold in PlayVoice, so no low-pass filter is applied.
	if (Sound && Settings.bPlayBuiltInSounds && PlayLoggedVoice(World, Sound, Location, Break.Mix.Volume, Break.Mix.Pitch, 20000.0f, ImpactVoiceLimits(Row)))
	{
		Result.Sound = Sound;
		bPlayed = true;
	}
	Result.Mix = Break.Mix;
	if (Settings.bPlayBuiltInEffects)
	{
		TArray<UNiagaraSystem*> Systems;
		if (UNiagaraSystem* System = LoadRecipeAsset(Row.Effect)) { Systems.Add(System); }
		if (UNiagaraSystem* System = LoadRecipeAsset(Row.SecondaryEffect)) { Systems.Add(System); }
		// A fixed strength of 1.2 scales the effects by about 1.1 before the row's random factor.
		SpawnEffects(World, Hit, Row, Systems, Location, Normal, 1.2f, Result);
	}
	ReportNoise(World, Location, Break.Mix.Loudness * Row.Mixing.AINoiseLoudness * 1.2f, Instigator, NoiseTag(Result));
	if (Subsystem) { Subsystem->Broadcast(MakeEvent(ETeskuImpactEventKind::Break, Result, 1.2f, 0.0f, Mass, Pieces, Location, Normal, Hit, Instigator, Sound, bPlayed)); }

	// Null when built-in sounds are off, so the check below ends before it can spend a debris
	// slot.
	USoundBase* Debris = Settings.bPlayBuiltInSounds ? LoadRecipeAsset(Row.DebrisSound) : nullptr;
	// TakeDebrisSlot comes last because a successful call starts a new interval, even if nothing
	// were played afterwards.
	if (Debris && Subsystem && Subsystem->TakeDebrisSlot(Settings.DebrisInterval))
	{
		// The timer holds the world and the sound weakly: a patter never outlives either.
		const TWeakObjectPtr<UWorld> WeakWorld(World);
		const TWeakObjectPtr<USoundBase> WeakSound(Debris);
		const float Volume = 0.55f * Break.PiecesTimesMass;
		const float Pitch = Break.Mix.Pitch;
		FTimerHandle Handle;
		// Fires once, 0.12 seconds later, so the patter trails the break. All values are captured
		// by copy, since this function has returned by then, and the handle is dropped because
		// nothing cancels the timer.
		World->GetTimerManager().SetTimer(Handle, [WeakWorld, WeakSound, Location, Volume, Pitch]() {
			UWorld* PatterWorld = WeakWorld.Get();
			USoundBase* PatterSound = WeakSound.Get();
			if (!PatterWorld || !PatterSound) { return; }
			TArray<USoundConcurrency*> Limits;
			if (USoundConcurrency* Limit = LoadRecipeAsset(UTeskuRecipesSettings::Get().DebrisConcurrency)) { Limits.Add(Limit); }
			PlayLoggedVoice(PatterWorld, PatterSound, Location, Volume, Pitch, 20000.0f, Limits);
		}, 0.12f, false);
	}
	return Result;
}

// Creates, configures and starts one voice. Null means that no voice exists, as on a dedicated
// server, and callers treat it as not played. With bAutoDestroy false the caller has to keep and
// release the component.
UAudioComponent* UTeskuImpactLibrary::PlayVoice(UWorld* World, USoundBase* Sound, const FVector& Location, float Volume, float Pitch, float LowPassHz,
	const TArray<USoundConcurrency*>& VoiceLimits, bool bAutoDestroy)
{
	if (!World || !Sound || IsRunningDedicatedServer() || World->GetNetMode() == NM_DedicatedServer) { return nullptr; }
	FAudioDevice::FCreateComponentParams Params(World);
	Params.SetLocation(Location);
	Params.bAutoDestroy = bAutoDestroy;
	for (USoundConcurrency* Limit : VoiceLimits)
	{
		if (Limit) { Params.ConcurrencySet.Add(Limit); }
	}
	UAudioComponent* Voice = FAudioDevice::CreateComponent(Sound, Params);
	if (!Voice) { return nullptr; }
	Voice->SetVolumeMultiplier(TeskuImpactMixes::Finite(Volume));
	Voice->SetPitchMultiplier(TeskuImpactMixes::Finite(Pitch));
	// The filter is enabled only below the top of the audible range, with a floor of 20 Hz: 8000
	// is used as it is, while 5 becomes 20.
	if (LowPassHz < 19999.0f)
	{
		Voice->SetLowPassFilterEnabled(true);
		Voice->SetLowPassFilterFrequency(FMath::Max(LowPassHz, 20.0f));
	}
	// Started last, so the first samples already carry the volume, pitch and filter set above.
	Voice->Play(0.0f);
	return Voice;
}

void UTeskuImpactLibrary::ReportNoise(UWorld* World, const FVector& Location, float Loudness, AActor* Instigator, const FString& Tag)
{
	const UTeskuRecipesSettings& Settings = UTeskuRecipesSettings::Get();
	// Written as a negated comparison so that a NaN loudness is rejected along with zero and
	// negatives. Editor worlds are left out, as they are not game worlds.
	if (!World || !Settings.bReportNoiseToAI || !(Loudness > 0.0f) || !World->IsGameWorld()) { return; }
	UAISense_Hearing::ReportNoiseEvent(World, Location, Loudness, Instigator, Settings.AINoiseMaxRange, Tag.IsEmpty() ? FName() : FName(*Tag));
}
