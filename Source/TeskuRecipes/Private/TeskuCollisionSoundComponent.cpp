/*
 * Gives a simulating body impact sounds and a looping slide or roll sound while it stays in
 * contact. HandleHit stores the contact's force, point, normal and material, wakes the tick and
 * plays an impact if the hit is hard enough. TickComponent reads that stored contact, decides
 * between slide, roll and rest, steers one looping voice and raises an event when the kind
 * changes. The tick starts switched off, and puts itself back to sleep once hits stop arriving or
 * the body no longer simulates.
 */
#include "TeskuCollisionSoundComponent.h"

#include "Components/AudioComponent.h"
#include "Components/PrimitiveComponent.h"
#include "Engine/World.h"
#include "GameFramework/Actor.h"
#include "Sound/SoundBase.h"
#include "Sound/SoundConcurrency.h"
#include "TeskuImpactLibrary.h"
#include "TeskuImpactProfile.h"
#include "TeskuImpactSubsystem.h"
#include "TeskuRecipeAssets.h"
#include "TeskuRecipeBodies.h"
#include "TeskuRecipesFields.h"
#include "TeskuRecipesLog.h"
#include "TeskuRecipesSettings.h"

IMPLEMENT_CLASS(UTeskuCollisionSoundComponent,
	Class.Meta(TEXT("DisplayName"), TEXT("Tesku Collision Sound"));
	Class.Meta(TEXT("BlueprintSpawnableComponent"), TEXT("true"));
	Class.Meta(TEXT("ClassGroupNames"), TEXT("Tesku"));
	TeskuRecipesField(Class, TEXT("Profile"), &ThisClass::Profile, TEXT("Tesku"), TeskuRecipesReadWrite);
	TeskuRecipesField(Class, TEXT("MinSpeedChange"), &ThisClass::MinSpeedChange, TEXT("Tesku|Hits"), TeskuRecipesReadWrite).Meta(TEXT("ClampMin"), TEXT("0"));
	TeskuRecipesField(Class, TEXT("FullSpeedChange"), &ThisClass::FullSpeedChange, TEXT("Tesku|Hits"), TeskuRecipesReadWrite).Meta(TEXT("ClampMin"), TEXT("1"));
	TeskuRecipesField(Class, TEXT("MinInterval"), &ThisClass::MinInterval, TEXT("Tesku|Hits"), TeskuRecipesReadWrite).Meta(TEXT("ClampMin"), TEXT("0"));
	TeskuRecipesField(Class, TEXT("bContactSounds"), &ThisClass::bContactSounds, TEXT("Tesku|Contact"), TeskuRecipesReadWrite);
	TeskuRecipesField(Class, TEXT("SlideSpeed"), &ThisClass::SlideSpeed, TEXT("Tesku|Contact"), TeskuRecipesReadWrite).Meta(TEXT("ClampMin"), TEXT("0"));
	TeskuRecipesField(Class, TEXT("RollSlipFraction"), &ThisClass::RollSlipFraction, TEXT("Tesku|Contact"), TeskuRecipesReadWrite)
		.Meta(TEXT("ClampMin"), TEXT("0")).Meta(TEXT("ClampMax"), TEXT("1"));
	TeskuRecipesField(Class, TEXT("FullContactForce"), &ThisClass::FullContactForce, TEXT("Tesku|Contact"), TeskuRecipesReadWrite).Meta(TEXT("ClampMin"), TEXT("0.01"));
	TeskuRecipesField(Class, TEXT("FullContactSpeed"), &ThisClass::FullContactSpeed, TEXT("Tesku|Contact"), TeskuRecipesReadWrite).Meta(TEXT("ClampMin"), TEXT("1"));
	TeskuRecipesField(Class, TEXT("ContactVolume"), &ThisClass::ContactVolume, TEXT("Tesku|Contact"), TeskuRecipesReadWrite).Meta(TEXT("ClampMin"), TEXT("0"));
	TeskuRecipesField(Class, TEXT("ContactHoldTime"), &ThisClass::ContactHoldTime, TEXT("Tesku|Contact"), TeskuRecipesReadWrite).Meta(TEXT("ClampMin"), TEXT("0"));
	TeskuRecipesField(Class, TEXT("ContactFadeTime"), &ThisClass::ContactFadeTime, TEXT("Tesku|Contact"), TeskuRecipesReadWrite).Meta(TEXT("ClampMin"), TEXT("0"));
	TeskuRecipesField(Class, TEXT("SoundsPlayed"), &ThisClass::SoundsPlayed, TEXT("Tesku"), CPF_BlueprintVisible | CPF_BlueprintReadOnly | CPF_Transient);
	TeskuRecipesField(Class, TEXT("ContactsStarted"), &ThisClass::ContactsStarted, TEXT("Tesku"), CPF_BlueprintVisible | CPF_BlueprintReadOnly | CPF_Transient);
	TeskuRecipesField(Class, TEXT("CurrentContact"), &ThisClass::CurrentContact, TEXT("Tesku"), CPF_BlueprintVisible | CPF_BlueprintReadOnly | CPF_Transient);
	TeskuRecipesField(Class, TEXT("CurrentContactSpeed"), &ThisClass::CurrentContactSpeed, TEXT("Tesku"), CPF_BlueprintVisible | CPF_BlueprintReadOnly | CPF_Transient);
	TeskuRecipesField(Class, TEXT("CurrentContactGain"), &ThisClass::CurrentContactGain, TEXT("Tesku"), CPF_BlueprintVisible | CPF_BlueprintReadOnly | CPF_Transient);
)

namespace Tesku::Private::CollisionSound
{
	// Removes the part of Vector along Normal, leaving motion along the surface. Normal must have
	// unit length or the wrong amount is taken away.
	FVector FlatPart(const FVector& Vector, const FVector& Normal)
	{
		return Vector - FVector::DotProduct(Vector, Normal) * Normal;
	}
}

UTeskuCollisionSoundComponent::UTeskuCollisionSoundComponent(const FObjectInitializer& ObjectInitializer) : UActorComponent(ObjectInitializer)
{
	PrimaryComponentTick.bCanEverTick = true;
	PrimaryComponentTick.bStartWithTickEnabled = false;
	// Runs after the physics step, so it reads the velocities that step produced.
	PrimaryComponentTick.TickGroup = TG_PostPhysics;
}

// TangentialSpeed is the body's speed along the surface and SlipSpeed that of its touching point.
// With RestBelow 5 and RollSlip 0.3, a body moving at 100 with a slip of 10 rolls, since 10 is not
// above 30, and reports 100; with a slip of 60 it slides and reports 60. Spinning on the spot,
// with slip but no travel, counts as a slide.
ETeskuContactKind UTeskuCollisionSoundComponent::ClassifyContact(float TangentialSpeed, float SlipSpeed, float RestBelow, float RollSlip, float& OutSpeed)
{
	OutSpeed = 0.0f;
	const float Tangential = FMath::Abs(TangentialSpeed);
	const float Slip = FMath::Abs(SlipSpeed);
	if (FMath::Max(Tangential, Slip) < RestBelow) { return ETeskuContactKind::None; }
	if (Tangential < RestBelow || Slip > Tangential * RollSlip)
	{
		OutSpeed = Slip;
		return ETeskuContactKind::Slide;
	}
	OutSpeed = Tangential;
	return ETeskuContactKind::Roll;
}

// Strength from the speed change, scaled by mass: 0 below SilentBelow, then from 15% up to the
// full mass factor at FullAt. The factor follows the logarithm of mass, 0.7 at 1 kg and 1.0 at 100
// kg, held between 0.4 and 1.3. A 1 kg body right at the threshold thus gives 0.7 * 0.15 = 0.105.
float UTeskuCollisionSoundComponent::ComputeIntensity(float NormalImpulse, float MassKg, float SilentBelow, float FullAt)
{
	const float Mass = FMath::Max(MassKg, 0.001f);
	const float Speed = FMath::Abs(NormalImpulse) / Mass;
	if (Speed < SilentBelow) { return 0.0f; }
	const float ByMass = FMath::Clamp(0.7f + 0.065144174f * FMath::Loge(Mass), 0.4f, 1.3f);
	const float Share = FMath::Clamp((Speed - SilentBelow) / FMath::Max(FullAt - SilentBelow, 1.0f), 0.0f, 1.0f);
	return ByMass * (0.15f + 0.85f * Share);
}

// Rises with the root of the force and in proportion to speed: a quarter of the full force at full
// speed gives 0.5. The floors under both full values prevent a division by zero.
float UTeskuCollisionSoundComponent::ContactGain(float NormalForceN, float SpeedCmS, float FullForceN, float FullSpeedCmS)
{
	const float ForceShare = FMath::Sqrt(FMath::Max(NormalForceN, 0.0f) / FMath::Max(FullForceN, 0.01f));
	return FMath::Clamp(ForceShare * FMath::Max(SpeedCmS, 0.0f) / FMath::Max(FullSpeedCmS, 1.0f), 0.0f, 1.0f);
}

// Duller when slow, brighter when fast, on a logarithmic scale: about 400 Hz at 2 cm/s or less and
// 14000 Hz at 400 cm/s or more. At 28.3 cm/s the share is 0.5, which gives roughly 2370 Hz.
float UTeskuCollisionSoundComponent::ContactLowPassHz(float SpeedCmS)
{
	const float Share = FMath::Clamp(FMath::Loge(FMath::Max(SpeedCmS, 2.0f) * 0.5f) * 0.18873917f, 0.0f, 1.0f);
	return FMath::Exp(5.9914646f + 3.5553484f * Share);
}

// Runs from 0.8 at rest to 1.2 at FullContactSpeed and stays there beyond it; half that speed
// plays at the natural pitch.
float UTeskuCollisionSoundComponent::RollPitch(float SpeedCmS) const
{
	return 0.8f + 0.4f * FMath::Clamp(SpeedCmS / FullContactSpeed, 0.0f, 1.0f);
}

void UTeskuCollisionSoundComponent::BeginPlay()
{
	UActorComponent::BeginPlay();
	UPrimitiveComponent* Primitive = TeskuRootPrimitive(GetOwner());
	if (!Primitive) { return; }
	Body = Primitive;
	// Without this flag simulated contacts raise no hit events, and neither impacts nor contact
	// loops would start.
	Primitive->SetNotifyRigidBodyCollision(true);
	Primitive->OnComponentHit.AddDynamic(this, &UTeskuCollisionSoundComponent::HandleHit);
}

void UTeskuCollisionSoundComponent::EndPlay(const EEndPlayReason::Type EndPlayReason)
{
	if (UPrimitiveComponent* Primitive = Body.Get()) { Primitive->OnComponentHit.RemoveDynamic(this, &UTeskuCollisionSoundComponent::HandleHit); }
	// No fade here, as the component will not be around to follow the voice.
	StopVoice(0.0f);
	// Only the actor going away ends the contact for listeners; a level change or the end of play does not.
	if (RaisedContact != ETeskuContactKind::None && (EndPlayReason == EEndPlayReason::Destroyed || EndPlayReason == EEndPlayReason::RemovedFromWorld))
	{
		RaiseContact(ETeskuContactKind::None, 0.0f, 0.0f);
	}
	UActorComponent::EndPlay(EndPlayReason);
}

// When the hit resolves to no material, the sounding body's own component and simple physical
// material stand in. The face index is cleared because it would refer to a different component's
// mesh.
FHitResult UTeskuCollisionSoundComponent::SoundingHit(UPrimitiveComponent* HitComponent, const FHitResult& Hit) const
{
	FHitResult Result = Hit;
	if (UTeskuImpactLibrary::ResolveHitMaterial(Hit).Source == ETeskuHitSource::None)
	{
		Result.Component = HitComponent;
		Result.PhysMaterial = TeskuSimplePhysicalMaterial(HitComponent);
		Result.FaceIndex = INDEX_NONE;
	}
	return Result;
}

// Looks up loops, row and material once per touched component, as HandleHit may call this on every
// contact frame. The result is kept until another component is touched; a hit without a component
// is looked up afresh each time.
void UTeskuCollisionSoundComponent::ResolveContactSounds(UPrimitiveComponent* HitComponent, const FHitResult& Hit)
{
	UPrimitiveComponent* Touched = Hit.GetComponent();
	if (Touched && Touched == ResolvedFor.Get()) { return; }
	ResolvedFor = Touched;
	ContactHit = SoundingHit(HitComponent, Hit);
	ContactMaterial = UTeskuImpactLibrary::ResolveHitMaterial(ContactHit);

	const UTeskuImpactProfile* Resolved = UTeskuImpactLibrary::ResolveProfile(Profile);
	if (!Resolved)
	{
		// The loops are cleared so that those of the previous surface don't play on for this one.
		SlideLoop = nullptr;
		RollLoop = nullptr;
		ContactRow = NAME_None;
		ContactMatchedBy = TEXT("no_profile");
		return;
	}
	const FTeskuImpactEffect& Row = Resolved->FindEffect(ContactMaterial, &ContactMatchedBy);
	ContactRow = Row.Name;
	SlideLoop = LoadRecipeAsset(Row.SlideSound);
	RollLoop = LoadRecipeAsset(Row.RollSound);
	ContactNoiseLoudness = Row.Mixing.AINoiseLoudness;
	ContactTag = !ContactMaterial.MaterialClass.IsEmpty() ? ContactMaterial.MaterialClass : Row.Name.ToString();
}

// Does two jobs: it always records the contact for the tick, then plays an impact if the hit
// passes the speed and interval limits. The recording comes first so that contacts too soft for an
// impact still feed the slide and roll loops.
void UTeskuCollisionSoundComponent::HandleHit(UPrimitiveComponent* HitComponent, AActor* OtherActor, UPrimitiveComponent* OtherComp, FVector NormalImpulse,
	const FHitResult& Hit)
{
	UWorld* World = GetWorld();
	if (!World || !HitComponent || !HitComponent->IsSimulatingPhysics()) { return; }

	const double Now = World->GetTimeSeconds();
	const float Impulse = (float)NormalImpulse.Size();
	const float Mass = FMath::Max(HitComponent->GetMass(), 0.001f);

	// Impulse over the frame time gives kg cm/s2, and 0.01 turns that into newtons. A 10 kg body
	// at rest gets an impulse of about 163 per 1/60 s frame, which gives 98 N.
	float Force = Impulse / FMath::Max(World->GetDeltaSeconds(), 0.001f) * 0.01f;
	// Contacts less than 0.2 s apart are smoothed by moving 30% of the way to the new force, so
	// solver jitter doesn't flutter the loop; after a longer gap the raw value starts afresh.
	if (LastContactTime >= 0.0 && Now - LastContactTime < 0.2) { Force = ContactForceN + 0.3f * (Force - ContactForceN); }
	ContactForceN = Force;
	LastContactTime = Now;

	ContactPoint = Hit.ImpactPoint;
	// A missing normal falls back to straight up, since the tick needs a unit vector to split off
	// motion along the surface.
	ContactNormal = Hit.ImpactNormal.GetAbsMax() > 1e-4 ? Hit.ImpactNormal.GetSafeNormal(1e-8) : FVector::UpVector;
	OtherBody = OtherComp;

	if (bContactSounds)
	{
		ResolveContactSounds(HitComponent, Hit);
		SetComponentTickEnabled(true);
	}

	if (Impulse / Mass < MinSpeedChange) { return; }
	if (LastImpactTime >= 0.0 && Now - LastImpactTime < MinInterval) { return; }

	float Effective = Mass;
	if (OtherComp && OtherComp->IsSimulatingPhysics())
	{
		const float OtherMass = FMath::Max(OtherComp->GetMass(), 0.001f);
		// The reduced mass of two moving bodies: 2 kg against 2 kg gives 1 kg, so an impulse of
		// 300 is a closing speed change of 300 cm/s. Against a body that doesn't simulate, the own
		// mass is used. The MinSpeedChange test above uses the own mass in either case.
		Effective = Mass * OtherMass / (Mass + OtherMass);
	}
	FTeskuImpactPhysics Physics;
	Physics.SpeedCmS = Impulse / Effective;
	Physics.MassKg = Effective;
	Physics.SizeCm = UTeskuImpactLibrary::SoundingSizeCm(HitComponent);
	Physics.Source = GetOwner();
	const FTeskuImpactResult Result = UTeskuImpactLibrary::PlayPhysicalImpact(this, SoundingHit(HitComponent, Hit), ETeskuImpactKind::Collision, Physics, Profile);
	// Only an impact that yielded a sound starts the MinInterval wait, so a silent one doesn't
	// hold back the next.
	if (Result.Sound)
	{
		++SoundsPlayed;
		LastImpactTime = Now;
	}
}

void UTeskuCollisionSoundComponent::TickComponent(float DeltaTime, ELevelTick TickType, FActorComponentTickFunction* ThisTickFunction)
{
	UActorComponent::TickComponent(DeltaTime, TickType, ThisTickFunction);
	UWorld* World = GetWorld();
	UPrimitiveComponent* Primitive = Body.Get();
	// When the body is gone or stops simulating, listeners are told the contact ended, the
	// published values go to zero and the tick sleeps until another hit.
	if (!World || !Primitive || !Primitive->IsSimulatingPhysics())
	{
		StopVoice(ContactFadeTime);
		if (RaisedContact != ETeskuContactKind::None) { RaiseContact(ETeskuContactKind::None, 0.0f, 0.0f); }
		CurrentContact = ETeskuContactKind::None;
		CurrentContactSpeed = CurrentContactGain = SmoothedGain = 0.0f;
		SetComponentTickEnabled(false);
		return;
	}

	const double Now = World->GetTimeSeconds();
	// Hits need not arrive on every frame of a contact; ContactHoldTime bridges the gaps so the
	// loop doesn't cut in and out.
	const bool bHeld = LastContactTime >= 0.0 && Now - LastContactTime <= ContactHoldTime;
	ETeskuContactKind Kind = ETeskuContactKind::None;
	float Speed = 0.0f;
	float Target = 0.0f;
	if (bHeld)
	{
		FVector Velocity = Primitive->GetPhysicsLinearVelocity();
		const FVector Spin = Primitive->GetPhysicsAngularVelocityInRadians();
		// Velocity of the body's material at the contact point. A ball of radius 10 rolling at 100
		// cm/s spins at 10 rad/s, so the two terms cancel there and the slip is near zero.
		FVector PointVelocity = Velocity + FVector::CrossProduct(Spin, ContactPoint - Primitive->GetCenterOfMass());
		if (const UPrimitiveComponent* Other = OtherBody.Get(); Other && Other->IsSimulatingPhysics())
		{
			// Both speeds are taken relative to a moving partner, so a body riding along on
			// another counts as at rest.
			const FVector OtherVelocity = Other->GetPhysicsLinearVelocityAtPoint(ContactPoint);
			Velocity -= OtherVelocity;
			PointVelocity -= OtherVelocity;
		}
		const float Tangential = (float)Tesku::Private::CollisionSound::FlatPart(Velocity, ContactNormal).Size();
		const float Slip = (float)Tesku::Private::CollisionSound::FlatPart(PointVelocity, ContactNormal).Size();
		Kind = ClassifyContact(Tangential, Slip, SlideSpeed, RollSlipFraction, Speed);
	}
	if (Kind == ETeskuContactKind::Slide || Kind == ETeskuContactKind::Roll)
	{
		Target = ContactGain(ContactForceN, Speed, FullContactForce, FullContactSpeed) * ContactVolume;
		// Moves towards the target by 25 * DeltaTime of the gap, about 42% per tick at 60 frames
		// per second and the whole gap from 0.04 s upwards. Within 0.0001 it snaps to the target.
		if (FMath::Square(Target - SmoothedGain) >= 1e-8f) { SmoothedGain += (Target - SmoothedGain) * FMath::Clamp(25.0f * DeltaTime, 0.0f, 1.0f); }
		else { SmoothedGain = Target; }
	}
	else
	{
		Kind = ETeskuContactKind::None;
		Speed = 0.0f;
		SmoothedGain = 0.0f;
	}
	CurrentContact = Kind;
	CurrentContactSpeed = Speed;
	CurrentContactGain = SmoothedGain;

	const UTeskuRecipesSettings& Settings = UTeskuRecipesSettings::Get();
	USoundBase* Sound = nullptr;
	// Switching the built-in sounds off leaves Sound null, which stops a running voice; contact
	// events are still raised for listeners.
	if (Settings.bPlayBuiltInSounds)
	{
		if (Kind == ETeskuContactKind::Roll) { Sound = RollLoop.Get(); }
		else if (Kind == ETeskuContactKind::Slide) { Sound = SlideLoop.Get(); }
	}
	// Comes before the start below, so a change from slide to roll fades the old loop and starts
	// the new one on the same tick.
	if (Voice && (!Sound || Kind != VoiceKind)) { StopVoice(ContactFadeTime); }
	if (Sound && !Voice)
	{
		TArray<USoundConcurrency*> Limits;
		if (USoundConcurrency* Limit = LoadRecipeAsset(Settings.ContactConcurrency)) { Limits.Add(Limit); }
		// Starts almost silent; the volume is set from the smoothed gain further down, so the loop
		// swells in without a click.
		Voice = UTeskuImpactLibrary::PlayVoice(World, Sound, ContactPoint, 0.001f, 1.0f, ContactLowPassHz(Speed), Limits, false);
		VoiceKind = Kind;
		if (Voice)
		{
			++ContactsStarted;
			const AActor* Owner = GetOwner();
			UE_LOG(LogTeskuRecipes, Verbose, TEXT("Contact %s %s on %s speed=%.0f force=%.1f"), Kind == ETeskuContactKind::Roll ? TEXT("roll") : TEXT("slide"),
				Owner ? *Owner->GetName() : TEXT("None"), *Sound->GetName(), Speed, ContactForceN);
		}
	}
	// Raised on a change of kind, not on each tick. It follows the voice handling so the event can
	// tell whether a sound is playing, and carries Target because the smoothed gain has barely
	// begun to rise at that moment.
	if (Kind != RaisedContact) { RaiseContact(Kind, Speed, Target); }

	if (Kind == ETeskuContactKind::None)
	{
		// A body that is held but at rest keeps ticking, since it may start to move again; once
		// the hold runs out, the next hit wakes the tick.
		if (!bHeld) { SetComponentTickEnabled(false); }
		return;
	}
	if (Voice)
	{
		Voice->SetWorldLocation(ContactPoint);
		Voice->SetVolumeMultiplier(FMath::Max(SmoothedGain, 0.001f));
		Voice->SetLowPassFilterEnabled(true);
		Voice->SetLowPassFilterFrequency(ContactLowPassHz(Speed));
		if (Kind == ETeskuContactKind::Roll) { Voice->SetPitchMultiplier(RollPitch(Speed)); }
	}
	// Reports noise to the AI at most about twice a second, and not for contacts that are nearly
	// inaudible.
	if (Now - LastNoiseTime > 0.5 && SmoothedGain > 0.05f)
	{
		LastNoiseTime = Now;
		UTeskuImpactLibrary::ReportNoise(World, ContactPoint, ContactNoiseLoudness * SmoothedGain * 0.5f, GetOwner(), ContactTag);
	}
}

// The component is set to destroy itself when it finishes, and the pointer is dropped at once, so
// a new voice can start while the old one is still fading.
void UTeskuCollisionSoundComponent::StopVoice(float FadeSeconds)
{
	if (Voice)
	{
		Voice->bAutoDestroy = true;
		if (FadeSeconds > 0.0f && Voice->IsPlaying()) { Voice->FadeOut(FadeSeconds, 0.0f); }
		else { Voice->Stop(); }
	}
	Voice = nullptr;
	VoiceKind = ETeskuContactKind::None;
}

void UTeskuCollisionSoundComponent::RaiseContact(ETeskuContactKind Kind, float SpeedCmS, float Gain)
{
	// Stored before the subsystem check, so a world without one doesn't make the tick raise the
	// same change again and again.
	RaisedContact = Kind;
	UTeskuImpactSubsystem* Subsystem = UTeskuImpactSubsystem::Get(GetWorld());
	if (!Subsystem) { return; }
	const UPrimitiveComponent* Primitive = Body.Get();
	FTeskuImpactEvent Event;
	Event.Kind = ETeskuImpactEventKind::Contact;
	Event.Contact = Kind;
	Event.Material = ContactMaterial;
	Event.Row = ContactRow;
	Event.MatchedBy = ContactMatchedBy;
	Event.Mix.bAudible = Kind != ETeskuContactKind::None;
	Event.Mix.Volume = Gain;
	// Divides ContactVolume back out so that loudness describes the contact and not the mix: a
	// gain of 0.3 at a volume of 0.6 gives 0.5.
	Event.Mix.Loudness = FMath::Clamp(Gain / FMath::Max(ContactVolume, 0.01f), 0.0f, 1.0f);
	Event.Mix.Pitch = Kind == ETeskuContactKind::Roll ? RollPitch(SpeedCmS) : 1.0f;
	Event.Mix.LowPassHz = ContactLowPassHz(SpeedCmS);
	Event.Strength = Event.Mix.Loudness;
	Event.SpeedCmS = SpeedCmS;
	Event.MassKg = Primitive && Primitive->IsSimulatingPhysics() ? const_cast<UPrimitiveComponent*>(Primitive)->GetMass() : 0.0f;
	Event.Location = ContactPoint;
	Event.Normal = ContactNormal;
	Event.Hit = ContactHit;
	Event.Source = GetOwner();
	// The contact's loop is named even when nothing plays it; bPlayedBuiltInSound tells listeners
	// whether this component is already sounding it.
	Event.Sound = Kind == ETeskuContactKind::Roll ? RollLoop.Get() : Kind == ETeskuContactKind::Slide ? SlideLoop.Get() : nullptr;
	Event.bPlayedBuiltInSound = Event.Sound && Voice && UTeskuRecipesSettings::Get().bPlayBuiltInSounds;
	Subsystem->Broadcast(Event);
}
