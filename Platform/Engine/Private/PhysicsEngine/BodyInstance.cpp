/*
 * Holds a body's collision and mass settings and keeps its profile name in step with them.
 * Choosing a profile copies the template's settings into the body, while changing one of those
 * settings by hand renames the profile to Custom, so a named profile means its settings have not
 * been edited through the setters since. Responses are stored as one byte per channel, and the
 * tables register these fields for reflection.
 */
#include "PhysicsEngine/BodyInstance.h"

#include "Engine/CollisionProfile.h"
#include "EngineLog.h"
#include "PhysicalMaterials/PhysicalMaterial.h"
#include "UObject/PropertyTable.h"

IMPLEMENT_ENUM(ESleepFamily, TEXT("/Script/Engine"),
	{(int64)ESleepFamily::Normal, TEXT("Normal")},
	{(int64)ESleepFamily::Sensitive, TEXT("Sensitive")},
	{(int64)ESleepFamily::Custom, TEXT("Custom")})

IMPLEMENT_STRUCT(FCollisionResponseContainer, TEXT("/Script/Engine"),
	Struct.Property(TEXT("EnumArray"), &ThisStruct::EnumArray);
)

/** The private members' table entries, named as the engine saves them. */
struct FBodyInstanceTable
{
	// Member pointers to private fields can only be formed where access is granted, which is why
	// these four entries sit in a named struct and not directly in the table below.
	static void Fill(UE::CoreUObject::TStructBuilder<FBodyInstance>& Struct)
	{
		Struct.Property(TEXT("CollisionProfileName"), &FBodyInstance::CollisionProfileName);
		Struct.Property(TEXT("CollisionEnabled"), &FBodyInstance::CollisionEnabled);
		Struct.Property(TEXT("ObjectType"), &FBodyInstance::ObjectType);
		Struct.Property(TEXT("CollisionResponses"), &FBodyInstance::CollisionResponses);
	}
};

IMPLEMENT_STRUCT(FBodyInstance, TEXT("/Script/Engine"),
	FBodyInstanceTable::Fill(Struct);
	Struct.Property(TEXT("bSimulatePhysics"), &ThisStruct::bSimulatePhysics);
	Struct.Property(TEXT("bOverrideMass"), &ThisStruct::bOverrideMass);
	Struct.Property(TEXT("bEnableGravity"), &ThisStruct::bEnableGravity);
	Struct.Property(TEXT("bUseCCD"), &ThisStruct::bUseCCD);
	Struct.Property(TEXT("bStartAwake"), &ThisStruct::bStartAwake);
	Struct.Property(TEXT("bNotifyRigidBodyCollision"), &ThisStruct::bNotifyRigidBodyCollision);
	Struct.Property(TEXT("MassInKgOverride"), &ThisStruct::MassInKgOverride);
	Struct.Property(TEXT("MassScale"), &ThisStruct::MassScale);
	Struct.Property(TEXT("LinearDamping"), &ThisStruct::LinearDamping);
	Struct.Property(TEXT("AngularDamping"), &ThisStruct::AngularDamping);
	Struct.Property(TEXT("SleepFamily"), &ThisStruct::SleepFamily);
	Struct.Property(TEXT("CustomSleepThresholdMultiplier"), &ThisStruct::CustomSleepThresholdMultiplier);
	Struct.Property(TEXT("InertiaTensorScale"), &ThisStruct::InertiaTensorScale);
	Struct.Property(TEXT("COMNudge"), &ThisStruct::COMNudge);
	Struct.Property(TEXT("PhysMaterialOverride"), &ThisStruct::PhysMaterialOverride);
)

FCollisionResponseContainer::FCollisionResponseContainer() : FCollisionResponseContainer(ECR_Block)
{
}

// The array gets one entry for each channel up to ECC_MAX, so every channel has an answer from the
// start.
FCollisionResponseContainer::FCollisionResponseContainer(ECollisionResponse DefaultResponse)
{
	EnumArray.Init((uint8)DefaultResponse, ECC_MAX);
}

// A stored byte that is not a known response also answers Block, so callers only ever see values
// below ECR_MAX.
ECollisionResponse FCollisionResponseContainer::GetResponse(ECollisionChannel Channel) const
{
	// A stored array of another length (a damaged file) answers Block past its end.
	return EnumArray.IsValidIndex(Channel) && EnumArray[Channel] < ECR_MAX ? (ECollisionResponse)EnumArray[Channel] : ECR_Block;
}

bool FCollisionResponseContainer::SetResponse(ECollisionChannel Channel, ECollisionResponse NewResponse)
{
	// Out-of-range input is refused before anything is written, and the false result lets
	// SetResponseToChannel keep the profile name.
	if (Channel >= ECC_MAX || NewResponse >= ECR_MAX) { return false; }
	if (EnumArray.Num() != ECC_MAX) { EnumArray.SetNum(ECC_MAX); }
	EnumArray[Channel] = (uint8)NewResponse;
	return true;
}

void FCollisionResponseContainer::SetAllChannels(ECollisionResponse NewResponse)
{
	EnumArray.Init((uint8)NewResponse, ECC_MAX);
}

// A new body starts as Custom, since no profile has been applied to it yet.
FBodyInstance::FBodyInstance() : CollisionProfileName(UCollisionProfile::CustomCollisionProfileName)
{
}

bool FBodyInstance::SetCollisionProfileName(FName InCollisionProfileName)
{
	// Custom has no template to copy: only the name changes, and the body keeps its present
	// channel, responses and enabled state.
	if (InCollisionProfileName == UCollisionProfile::CustomCollisionProfileName)
	{
		CollisionProfileName = InCollisionProfileName;
		return true;
	}
	FCollisionResponseTemplate Template;
	// The template is filled in a local first, so an unknown name leaves the body exactly as it
	// was.
	if (!UCollisionProfile::Get()->GetProfileTemplate(InCollisionProfileName, Template))
	{
		UE_LOG(LogPhysics, Warning, TEXT("There is no collision profile %s; the body keeps %s"), *InCollisionProfileName.ToString(), *CollisionProfileName.ToString());
		return false;
	}
	// The fields are written directly because the setters below would turn the name back to
	// Custom. The name comes from the template, so it is the one the lookup settled on even if
	// that differs from the name asked for.
	CollisionProfileName = Template.Name;
	CollisionEnabled = Template.CollisionEnabled;
	ObjectType = Template.ObjectType;
	Template.ApplyTo(CollisionResponses);
	return true;
}

void FBodyInstance::SetCollisionEnabled(ECollisionEnabled::Type NewType)
{
	// Setting the value the body already has is not an edit, so a named profile survives it.
	if (CollisionEnabled == NewType) { return; }
	CollisionEnabled = NewType;
	CollisionProfileName = UCollisionProfile::CustomCollisionProfileName;
}

void FBodyInstance::SetObjectType(ECollisionChannel Channel)
{
	if (ObjectType == Channel) { return; }
	ObjectType = Channel;
	CollisionProfileName = UCollisionProfile::CustomCollisionProfileName;
}

void FBodyInstance::SetResponseToChannel(ECollisionChannel Channel, ECollisionResponse NewResponse)
{
	// Compares through GetResponse, so asking for Block on a channel that already answers Block
	// keeps the profile name. A refused channel or response keeps it too, as SetResponse then
	// returns false.
	if (CollisionResponses.GetResponse(Channel) == NewResponse) { return; }
	if (CollisionResponses.SetResponse(Channel, NewResponse)) { CollisionProfileName = UCollisionProfile::CustomCollisionProfileName; }
}

// Unlike the single-channel setter this makes no comparison: the profile becomes Custom even when
// all channels already had this response.
void FBodyInstance::SetResponseToAllChannels(ECollisionResponse NewResponse)
{
	CollisionResponses.SetAllChannels(NewResponse);
	CollisionProfileName = UCollisionProfile::CustomCollisionProfileName;
}

// The mass is stored even when the override is off; ComputeBodyMassKg reads it only while
// bOverrideMass is set.
void FBodyInstance::SetMassOverride(float MassInKG, bool bNewOverrideMass)
{
	bOverrideMass = bNewOverrideMass;
	MassInKgOverride = MassInKG;
}

// Sensitive gives 0.05, a twentieth of the normal threshold. The custom multiplier counts only for
// the Custom family and is returned unclamped.
float FBodyInstance::GetSleepThresholdMultiplier() const
{
	switch (SleepFamily)
	{
	case ESleepFamily::Sensitive: return 1.0f / 20.0f;
	case ESleepFamily::Custom: return CustomSleepThresholdMultiplier;
	default: return 1.0f;
	}
}
