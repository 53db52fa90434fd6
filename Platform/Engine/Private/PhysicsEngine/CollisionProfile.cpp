/*
 * Keeps a fixed table of named collision presets and looks them up by name. A preset is one
 * default response plus a short list of channels that differ from it. GetProfileTemplate scans the
 * table and copies the match to the caller, who can then have ApplyTo write it into a response
 * container. The table is built on first use and is constant afterwards, so a new preset means a
 * new row in GetProfiles.
 */
#include "Engine/CollisionProfile.h"

#include "EngineLog.h"
#include "PhysicsEngine/BodyInstance.h"
#include "UObject/PropertyTable.h"

IMPLEMENT_CLASS(UCollisionProfile)

const FName UCollisionProfile::NoCollision_ProfileName(TEXT("NoCollision"));
// A constant finds its preset only while its text equals the name of a row in GetProfiles; rename
// both together.
const FName UCollisionProfile::BlockAll_ProfileName(TEXT("BlockAll"));
const FName UCollisionProfile::BlockAllDynamic_ProfileName(TEXT("BlockAllDynamic"));
const FName UCollisionProfile::OverlapAll_ProfileName(TEXT("OverlapAll"));
const FName UCollisionProfile::OverlapAllDynamic_ProfileName(TEXT("OverlapAllDynamic"));
const FName UCollisionProfile::PhysicsActor_ProfileName(TEXT("PhysicsActor"));
const FName UCollisionProfile::Pawn_ProfileName(TEXT("Pawn"));
// No row in GetProfiles has this name, so GetProfileTemplate returns false for it.
const FName UCollisionProfile::CustomCollisionProfileName(TEXT("Custom"));

void FCollisionResponseTemplate::ApplyTo(FCollisionResponseContainer& Responses) const
{
	// The default has to go in first because it overwrites every channel. For "Pawn" all channels
	// become Block, then the exception turns ECC_Visibility to Ignore; in the other order that
	// exception would be lost.
	Responses.SetAllChannels(DefaultResponse);
	for (const TPair<ECollisionChannel, ECollisionResponse>& Exception : Exceptions) { Responses.SetResponse(Exception.Key, Exception.Value); }
}

UCollisionProfile* UCollisionProfile::Get()
{
	// The class default object, shared by all callers and not theirs to delete; a change made
	// through the pointer is seen by everyone.
	return GetMutableDefault<UCollisionProfile>();
}

const TArray<FCollisionResponseTemplate>& UCollisionProfile::GetProfiles()
{
	// A function-local static: the lambda runs once, on the first call, and the returned reference
	// stays good for the rest of the run.
	static const TArray<FCollisionResponseTemplate> Profiles = []() {
		auto Make = [](const TCHAR* Name, ECollisionEnabled::Type Enabled, ECollisionChannel Type, ECollisionResponse Default,
						TArray<TPair<ECollisionChannel, ECollisionResponse>> Exceptions = {}) {
			FCollisionResponseTemplate Template;
			Template.Name = FName(Name);
			Template.CollisionEnabled = Enabled;
			Template.ObjectType = Type;
			Template.DefaultResponse = Default;
			Template.Exceptions = MoveTemp(Exceptions);
			return Template;
		};
		using Pair = TPair<ECollisionChannel, ECollisionResponse>;
		// "OverlapOnlyPawn" shows how a row reads: everything is ignored, except that pawns and
		// vehicles overlap.
		return TArray<FCollisionResponseTemplate>{
			Make(TEXT("NoCollision"), ECollisionEnabled::NoCollision, ECC_WorldStatic, ECR_Ignore),
			Make(TEXT("BlockAll"), ECollisionEnabled::QueryAndPhysics, ECC_WorldStatic, ECR_Block),
			Make(TEXT("OverlapAll"), ECollisionEnabled::QueryOnly, ECC_WorldStatic, ECR_Overlap),
			Make(TEXT("BlockAllDynamic"), ECollisionEnabled::QueryAndPhysics, ECC_WorldDynamic, ECR_Block),
			Make(TEXT("OverlapAllDynamic"), ECollisionEnabled::QueryOnly, ECC_WorldDynamic, ECR_Overlap),
			Make(TEXT("IgnoreOnlyPawn"), ECollisionEnabled::QueryOnly, ECC_WorldDynamic, ECR_Block, {Pair(ECC_Pawn, ECR_Ignore), Pair(ECC_Vehicle, ECR_Ignore)}),
			Make(TEXT("OverlapOnlyPawn"), ECollisionEnabled::QueryOnly, ECC_WorldDynamic, ECR_Ignore, {Pair(ECC_Pawn, ECR_Overlap), Pair(ECC_Vehicle, ECR_Overlap), Pair(ECC_Camera, ECR_Ignore)}),
			Make(TEXT("Pawn"), ECollisionEnabled::QueryAndPhysics, ECC_Pawn, ECR_Block, {Pair(ECC_Visibility, ECR_Ignore)}),
			Make(TEXT("Spectator"), ECollisionEnabled::QueryOnly, ECC_Pawn, ECR_Ignore, {Pair(ECC_WorldStatic, ECR_Block), Pair(ECC_WorldDynamic, ECR_Block)}),
			Make(TEXT("CharacterMesh"), ECollisionEnabled::QueryOnly, ECC_Pawn, ECR_Block, {Pair(ECC_Pawn, ECR_Ignore), Pair(ECC_Vehicle, ECR_Ignore), Pair(ECC_Visibility, ECR_Ignore)}),
			Make(TEXT("PhysicsActor"), ECollisionEnabled::QueryAndPhysics, ECC_PhysicsBody, ECR_Block),
			Make(TEXT("Destructible"), ECollisionEnabled::QueryAndPhysics, ECC_Destructible, ECR_Block),
			Make(TEXT("InvisibleWall"), ECollisionEnabled::QueryAndPhysics, ECC_WorldStatic, ECR_Block, {Pair(ECC_Visibility, ECR_Ignore)}),
			Make(TEXT("InvisibleWallDynamic"), ECollisionEnabled::QueryAndPhysics, ECC_WorldDynamic, ECR_Block, {Pair(ECC_Visibility, ECR_Ignore)}),
			Make(TEXT("Trigger"), ECollisionEnabled::QueryOnly, ECC_WorldDynamic, ECR_Overlap, {Pair(ECC_Visibility, ECR_Ignore)}),
			Make(TEXT("Ragdoll"), ECollisionEnabled::QueryAndPhysics, ECC_PhysicsBody, ECR_Block, {Pair(ECC_Pawn, ECR_Ignore), Pair(ECC_Visibility, ECR_Ignore)}),
			Make(TEXT("Vehicle"), ECollisionEnabled::QueryAndPhysics, ECC_Vehicle, ECR_Block),
			Make(TEXT("UI"), ECollisionEnabled::QueryOnly, ECC_WorldDynamic, ECR_Overlap, {Pair(ECC_Visibility, ECR_Block)}),
		};
	}();
	return Profiles;
}

bool UCollisionProfile::GetProfileTemplate(FName ProfileName, FCollisionResponseTemplate& OutTemplate) const
{
	// Names are compared in table order and the first match wins, so a second row with the same
	// name would never be reached.
	for (const FCollisionResponseTemplate& Template : GetProfiles())
	{
		if (Template.Name == ProfileName)
		{
			OutTemplate = Template;
			return true;
		}
	}
	// OutTemplate is left as it came in, so callers must check the result before using it.
	return false;
}
