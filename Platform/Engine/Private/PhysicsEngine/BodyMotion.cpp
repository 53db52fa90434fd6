/*
 * Applies velocities and impulses to simulated components and journals forces and impulses so that
 * tests can read them back. Forces and torques are only recorded, while impulses are recorded and
 * also change the linear velocity at once. All bodies share one journal: ClearBodyForces empties
 * the force side for one world, and impulses outlast it. InjectHit goes the other way and delivers
 * a given hit to a body's listeners.
 */
#include "Components/PrimitiveComponent.h"

#include "Engine/World.h"
#include "GameFramework/Actor.h"
#include "PhysicsEngine/BodyJournal.h"
#include "PhysicsEngine/BodySetup.h"
#include "Testing/PhysicsTesting.h"
#include "UObject/WeakObjectPtrTemplates.h"

namespace UE::Engine::Private::BodyMotion
{
	// Impulses are kept until a test resets them; this bounds a long play session's journal.
	constexpr int32 MaxImpulsesPerBody = 1024;

	// Entries are keyed by weak pointers, so the journal neither keeps a component alive nor
	// mistakes a destroyed one for a live one.
	struct FJournal
	{
		TArray<TPair<TWeakObjectPtr<const UPrimitiveComponent>, TArray<UE::Testing::FBodyForceRecord>>> Forces;
		TArray<TPair<TWeakObjectPtr<const UPrimitiveComponent>, TArray<UE::Testing::FBodyForceRecord>>> Impulses;
	};

	// The one journal is built on first use and lasts until the process ends, so it carries over
	// from one world to the next.
	FJournal& Journal()
	{
		static FJournal Instance;
		return Instance;
	}

	// Finds the body's records or starts an empty list for it. The returned reference points into
	// List and holds only until List next gains or loses an entry, so use it at once.
	TArray<UE::Testing::FBodyForceRecord>& EntryFor(
		TArray<TPair<TWeakObjectPtr<const UPrimitiveComponent>, TArray<UE::Testing::FBodyForceRecord>>>& List, const UPrimitiveComponent* Body)
	{
		for (auto& Entry : List)
		{
			if (Entry.Key.Get() == Body) { return Entry.Value; }
		}
		// Entries of destroyed bodies are swept only when a new body is added, which keeps the
		// list from growing with dead keys. The sweep has to come before the emplace, as removing
		// entries afterwards could move the one being returned.
		List.RemoveAll([](const auto& Entry) { return !Entry.Key.IsValid(); });
		return List.Emplace_GetRef(TWeakObjectPtr<const UPrimitiveComponent>(Body), TArray<UE::Testing::FBodyForceRecord>()).Value;
	}

	// The read-only counterpart of EntryFor: a body without records gives null and no entry is
	// created, so looking never changes the journal.
	const TArray<UE::Testing::FBodyForceRecord>* FindEntry(
		const TArray<TPair<TWeakObjectPtr<const UPrimitiveComponent>, TArray<UE::Testing::FBodyForceRecord>>>& List, const UPrimitiveComponent* Body)
	{
		for (const auto& Entry : List)
		{
			if (Entry.Key.Get() == Body) { return &Entry.Value; }
		}
		return nullptr;
	}

	void RecordForce(const UPrimitiveComponent* Body, UE::Testing::EBodyForceKind Kind, const FVector& Value, const FVector& Location, bool bAccelChange)
	{
		UE::Testing::FBodyForceRecord Record;
		Record.Kind = Kind;
		Record.Value = Value;
		Record.Location = Location;
		Record.bAccelChange = bAccelChange;
		EntryFor(Journal().Forces, Body).Add(Record);
	}

	void RecordImpulse(const UPrimitiveComponent* Body, const UE::Testing::FBodyForceRecord& Record)
	{
		TArray<UE::Testing::FBodyForceRecord>& List = EntryFor(Journal().Impulses, Body);
		// At the cap the oldest record goes first: the 1025th impulse pushes out the 1st, and
		// order of arrival is kept.
		if (List.Num() >= MaxImpulsesPerBody) { List.RemoveAt(0); }
		List.Add(Record);
	}

	// Replaces a zero, tiny or negative mass with 1 kg, so that dividing an impulse by it stays
	// finite.
	float SafeMass(UPrimitiveComponent& Body)
	{
		const float Mass = Body.GetMass();
		return Mass > UE_KINDA_SMALL_NUMBER ? Mass : 1.0f;
	}
}

// Also drops the entries of destroyed bodies, whose world can no longer be asked for. Forces on
// bodies in other worlds stay, so one world's tick does not wipe another's records.
void UE::Engine::Private::ClearBodyForces(const UWorld* World)
{
	BodyMotion::Journal().Forces.RemoveAll([World](const auto& Entry) {
		const UPrimitiveComponent* Body = Entry.Key.Get();
		return !Body || Body->GetWorld() == World;
	});
}

// Uses the middle of the box around all collision shapes, not a volume-weighted centre. The nudge
// is added in local space, so it scales and turns with the component: a box centre at Z 50 with a
// nudge of -10, at scale 2 and no rotation or offset, lies at Z 80. Without shapes the nudge is
// taken from the component's origin.
FVector UPrimitiveComponent::GetCenterOfMass(FName) const
{
	UBodySetup* Setup = const_cast<UPrimitiveComponent*>(this)->GetBodySetup();
	if (Setup && Setup->AggGeom.GetElementCount() > 0)
	{
		const FBox Local = Setup->AggGeom.CalcAABB(FTransform::Identity);
		if (Local.IsValid) { return GetComponentTransform().TransformPosition(Local.GetCenter() + BodyInstance.COMNudge); }
	}
	return GetComponentTransform().TransformPosition(BodyInstance.COMNudge);
}

void UPrimitiveComponent::SetPhysicsLinearVelocity(FVector NewVel, bool bAddToCurrent, FName)
{
	if (!IsSimulatingPhysics()) { return; }
	PhysicsLinearVelocity = bAddToCurrent ? PhysicsLinearVelocity + NewVel : NewVel;
}

// Adds the spin's share, angular velocity cross offset: 2 radians per second about Z at a point
// 100 units along X from the centre adds 200 along Y.
FVector UPrimitiveComponent::GetPhysicsLinearVelocityAtPoint(FVector Point, FName) const
{
	return PhysicsLinearVelocity + FVector::CrossProduct(PhysicsAngularVelocity, Point - GetCenterOfMass());
}

void UPrimitiveComponent::SetPhysicsAngularVelocityInRadians(FVector NewAngVel, bool bAddToCurrent, FName)
{
	if (!IsSimulatingPhysics()) { return; }
	PhysicsAngularVelocity = bAddToCurrent ? PhysicsAngularVelocity + NewAngVel : NewAngVel;
}

// Leaves the velocity alone; the effect of a force is only visible through GetBodyForces until the
// world's forces are cleared.
void UPrimitiveComponent::AddForce(FVector Force, FName, bool bAccelChange)
{
	if (!IsSimulatingPhysics()) { return; }
	UE::Engine::Private::BodyMotion::RecordForce(this, UE::Testing::EBodyForceKind::Force, Force, GetCenterOfMass(), bAccelChange);
}

void UPrimitiveComponent::AddForceAtLocation(FVector Force, FVector Location, FName)
{
	if (!IsSimulatingPhysics()) { return; }
	UE::Engine::Private::BodyMotion::RecordForce(this, UE::Testing::EBodyForceKind::ForceAtLocation, Force, Location, false);
}

void UPrimitiveComponent::AddTorqueInRadians(FVector Torque, FName, bool bAccelChange)
{
	if (!IsSimulatingPhysics()) { return; }
	UE::Engine::Private::BodyMotion::RecordForce(this, UE::Testing::EBodyForceKind::Torque, Torque, GetCenterOfMass(), bAccelChange);
}

void UPrimitiveComponent::AddImpulse(FVector Impulse, FName, bool bVelChange)
{
	if (!IsSimulatingPhysics()) { return; }
	UE::Testing::FBodyForceRecord Record;
	Record.Kind = UE::Testing::EBodyForceKind::Impulse;
	Record.Value = Impulse;
	Record.Location = GetCenterOfMass();
	Record.bAccelChange = bVelChange;
	UE::Engine::Private::BodyMotion::RecordImpulse(this, Record);
	// An impulse of 500 on a 50 kg body adds 10 to the velocity; with bVelChange the full 500 is
	// added whatever the mass.
	PhysicsLinearVelocity += bVelChange ? Impulse : Impulse / UE::Engine::Private::BodyMotion::SafeMass(*this);
}

void UPrimitiveComponent::AddImpulseAtLocation(FVector Impulse, FVector Location, FName)
{
	if (!IsSimulatingPhysics()) { return; }
	UE::Testing::FBodyForceRecord Record;
	Record.Kind = UE::Testing::EBodyForceKind::ImpulseAtLocation;
	Record.Value = Impulse;
	Record.Location = Location;
	UE::Engine::Private::BodyMotion::RecordImpulse(this, Record);
	// The spin it adds needs an inertia the stand-in does not model; the linear part is exact.
	PhysicsLinearVelocity += Impulse / UE::Engine::Private::BodyMotion::SafeMass(*this);
}

void UPrimitiveComponent::AddRadialImpulse(FVector Origin, float Radius, float Strength, ERadialImpulseFalloff Falloff, bool bVelChange)
{
	if (!IsSimulatingPhysics()) { return; }
	UE::Testing::FBodyForceRecord Record;
	Record.Kind = UE::Testing::EBodyForceKind::RadialImpulse;
	// A radial impulse has no single direction, so the record carries the strength in X and the
	// origin as its location.
	Record.Value = FVector(Strength, 0.0, 0.0);
	Record.Location = Origin;
	Record.Radius = Radius;
	Record.Falloff = Falloff;
	Record.bAccelChange = bVelChange;
	// Recorded before the distance test, so a body out of reach still shows the call in its
	// journal although its velocity does not change.
	UE::Engine::Private::BodyMotion::RecordImpulse(this, Record);

	const FVector Delta = GetCenterOfMass() - Origin;
	const double Distance = Delta.Size();
	if (Distance > Radius) { return; }
	// Linear falloff at distance 50 of radius 200 leaves 0.75, so strength 1000 pushes with 750.
	// The radius check avoids dividing zero by zero when the body sits on the origin of a
	// zero-radius impulse.
	const double Scale = Falloff == RIF_Linear && Radius > 0.0f ? 1.0 - Distance / Radius : 1.0;
	// A centre of mass exactly on the origin has no direction, so the safe normal is zero and
	// there is no push.
	const FVector Push = Delta.GetSafeNormal() * (Strength * Scale);
	PhysicsLinearVelocity += bVelChange ? Push : Push / UE::Engine::Private::BodyMotion::SafeMass(*this);
}

// Returns a copy, so a test can hold on to it after the journal is cleared. A body without records
// gives an empty array.
TArray<UE::Testing::FBodyForceRecord> UE::Testing::GetBodyForces(const UPrimitiveComponent* Body)
{
	const TArray<FBodyForceRecord>* Found = UE::Engine::Private::BodyMotion::FindEntry(UE::Engine::Private::BodyMotion::Journal().Forces, Body);
	return Found ? *Found : TArray<FBodyForceRecord>();
}

TArray<UE::Testing::FBodyForceRecord> UE::Testing::GetBodyImpulses(const UPrimitiveComponent* Body)
{
	const TArray<FBodyForceRecord>* Found = UE::Engine::Private::BodyMotion::FindEntry(UE::Engine::Private::BodyMotion::Journal().Impulses, Body);
	return Found ? *Found : TArray<FBodyForceRecord>();
}

// Clears both sides for every world, so records from one test do not show up in the next.
void UE::Testing::ResetBodyJournals()
{
	UE::Engine::Private::BodyMotion::Journal().Forces.Reset();
	UE::Engine::Private::BodyMotion::Journal().Impulses.Reset();
}

bool UE::Testing::InjectHit(UPrimitiveComponent* Body, UPrimitiveComponent* Other, const FVector& NormalImpulse, const FHitResult& Hit)
{
	// Hit events are opt-in: a body that does not ask for them tells nobody, and false lets the
	// test see that.
	if (!Body || !Body->BodyInstance.bNotifyRigidBodyCollision) { return false; }
	// The caller's hit is left untouched; the copy is made blocking and pointed at Other, so the
	// report agrees with the arguments sent beside it. Other may be null, and then the listeners
	// get a null actor and component.
	FHitResult Report = Hit;
	Report.bBlockingHit = true;
	Report.Component = Other;
	AActor* OtherActor = Other ? Other->GetOwner() : nullptr;
	Report.HitActor = OtherActor;
	if (AActor* Owner = Body->GetOwner())
	{
		Owner->NotifyHit(Body, OtherActor, Other, true, Report.Location, Report.Normal, NormalImpulse, Report);
	}
	// The owning actor hears of the hit before the component's delegate, and a body without an
	// owner still broadcasts.
	Body->OnComponentHit.Broadcast(Body, OtherActor, Other, NormalImpulse, Report);
	return true;
}
