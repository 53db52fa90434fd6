/*
 * Registers the physics enums, two small structs and the physical material class with the
 * reflection system, so that their values and fields are known by name. Each entry ties a
 * written-out name to an enumerator or a member pointer; the compiler checks the pointer but not
 * the text, so renaming a member means changing its string too. The clamps are metadata attached
 * to a property: the fields are public, so C++ code that assigns them directly is not held to
 * those ranges. Strength and DamageModifier are whole structs inside the material, and their own
 * fields are registered with the structs.
 */
#include "PhysicalMaterials/PhysicalMaterial.h"

#include "UObject/PropertyTable.h"

// The table is kept in step with the enum by hand. The enumerators have no explicit values, so
// they count up from SurfaceType_Default at 0: SurfaceType1 is 1, SurfaceType62 is 62 and
// SurfaceType_Max is 63, one past the last real surface. SurfaceType_Max is listed too, so there
// are 64 rows of which 63 name a surface. An enumerator inserted in the middle would shift the
// number of every later one and change the meaning of any number already stored.
IMPLEMENT_ENUM(EPhysicalSurface, TEXT("/Script/PhysicsCore"),
	{SurfaceType_Default, TEXT("SurfaceType_Default"), TEXT("Default")},
	{SurfaceType1, TEXT("SurfaceType1")},
	{SurfaceType2, TEXT("SurfaceType2")},
	{SurfaceType3, TEXT("SurfaceType3")},
	{SurfaceType4, TEXT("SurfaceType4")},
	{SurfaceType5, TEXT("SurfaceType5")},
	{SurfaceType6, TEXT("SurfaceType6")},
	{SurfaceType7, TEXT("SurfaceType7")},
	{SurfaceType8, TEXT("SurfaceType8")},
	{SurfaceType9, TEXT("SurfaceType9")},
	{SurfaceType10, TEXT("SurfaceType10")},
	{SurfaceType11, TEXT("SurfaceType11")},
	{SurfaceType12, TEXT("SurfaceType12")},
	{SurfaceType13, TEXT("SurfaceType13")},
	{SurfaceType14, TEXT("SurfaceType14")},
	{SurfaceType15, TEXT("SurfaceType15")},
	{SurfaceType16, TEXT("SurfaceType16")},
	{SurfaceType17, TEXT("SurfaceType17")},
	{SurfaceType18, TEXT("SurfaceType18")},
	{SurfaceType19, TEXT("SurfaceType19")},
	{SurfaceType20, TEXT("SurfaceType20")},
	{SurfaceType21, TEXT("SurfaceType21")},
	{SurfaceType22, TEXT("SurfaceType22")},
	{SurfaceType23, TEXT("SurfaceType23")},
	{SurfaceType24, TEXT("SurfaceType24")},
	{SurfaceType25, TEXT("SurfaceType25")},
	{SurfaceType26, TEXT("SurfaceType26")},
	{SurfaceType27, TEXT("SurfaceType27")},
	{SurfaceType28, TEXT("SurfaceType28")},
	{SurfaceType29, TEXT("SurfaceType29")},
	{SurfaceType30, TEXT("SurfaceType30")},
	{SurfaceType31, TEXT("SurfaceType31")},
	{SurfaceType32, TEXT("SurfaceType32")},
	{SurfaceType33, TEXT("SurfaceType33")},
	{SurfaceType34, TEXT("SurfaceType34")},
	{SurfaceType35, TEXT("SurfaceType35")},
	{SurfaceType36, TEXT("SurfaceType36")},
	{SurfaceType37, TEXT("SurfaceType37")},
	{SurfaceType38, TEXT("SurfaceType38")},
	{SurfaceType39, TEXT("SurfaceType39")},
	{SurfaceType40, TEXT("SurfaceType40")},
	{SurfaceType41, TEXT("SurfaceType41")},
	{SurfaceType42, TEXT("SurfaceType42")},
	{SurfaceType43, TEXT("SurfaceType43")},
	{SurfaceType44, TEXT("SurfaceType44")},
	{SurfaceType45, TEXT("SurfaceType45")},
	{SurfaceType46, TEXT("SurfaceType46")},
	{SurfaceType47, TEXT("SurfaceType47")},
	{SurfaceType48, TEXT("SurfaceType48")},
	{SurfaceType49, TEXT("SurfaceType49")},
	{SurfaceType50, TEXT("SurfaceType50")},
	{SurfaceType51, TEXT("SurfaceType51")},
	{SurfaceType52, TEXT("SurfaceType52")},
	{SurfaceType53, TEXT("SurfaceType53")},
	{SurfaceType54, TEXT("SurfaceType54")},
	{SurfaceType55, TEXT("SurfaceType55")},
	{SurfaceType56, TEXT("SurfaceType56")},
	{SurfaceType57, TEXT("SurfaceType57")},
	{SurfaceType58, TEXT("SurfaceType58")},
	{SurfaceType59, TEXT("SurfaceType59")},
	{SurfaceType60, TEXT("SurfaceType60")},
	{SurfaceType61, TEXT("SurfaceType61")},
	{SurfaceType62, TEXT("SurfaceType62")},
	{SurfaceType_Max, TEXT("SurfaceType_Max")})

IMPLEMENT_ENUM(EFrictionCombineModeType, TEXT("/Script/PhysicsCore"),
	{EFrictionCombineMode::Average, TEXT("Average")},
	{EFrictionCombineMode::Min, TEXT("Min")},
	{EFrictionCombineMode::Multiply, TEXT("Multiply")},
	{EFrictionCombineMode::Max, TEXT("Max")})

IMPLEMENT_STRUCT(FPhysicalMaterialStrength, TEXT("/Script/PhysicsCore"),
	Struct.Property(TEXT("TensileStrength"), &ThisStruct::TensileStrength, CPF_Edit);
	Struct.Property(TEXT("CompressionStrength"), &ThisStruct::CompressionStrength, CPF_Edit);
	Struct.Property(TEXT("ShearStrength"), &ThisStruct::ShearStrength, CPF_Edit);
)

IMPLEMENT_STRUCT(FPhysicalMaterialDamageModifier, TEXT("/Script/PhysicsCore"),
	Struct.Property(TEXT("DamageThresholdMultiplier"), &ThisStruct::DamageThresholdMultiplier, CPF_Edit);
)

IMPLEMENT_CLASS(UPhysicalMaterial,
	Class.Property(TEXT("Friction"), &ThisClass::Friction, CPF_Edit).Meta(TEXT("ClampMin"), TEXT("0.0"));
	Class.Property(TEXT("StaticFriction"), &ThisClass::StaticFriction, CPF_Edit).Meta(TEXT("ClampMin"), TEXT("0.0"));
	Class.Property(TEXT("FrictionCombineMode"), &ThisClass::FrictionCombineMode, CPF_Edit);
	Class.Property(TEXT("bOverrideFrictionCombineMode"), &ThisClass::bOverrideFrictionCombineMode, CPF_Edit);
	Class.Property(TEXT("Restitution"), &ThisClass::Restitution, CPF_Edit).Meta(TEXT("ClampMin"), TEXT("0.0")).Meta(TEXT("ClampMax"), TEXT("1.0"));
	Class.Property(TEXT("RestitutionCombineMode"), &ThisClass::RestitutionCombineMode, CPF_Edit);
	Class.Property(TEXT("bOverrideRestitutionCombineMode"), &ThisClass::bOverrideRestitutionCombineMode, CPF_Edit);
	Class.Property(TEXT("Density"), &ThisClass::Density, CPF_Edit).Meta(TEXT("ClampMin"), TEXT("0.0"));
	Class.Property(TEXT("SleepLinearVelocityThreshold"), &ThisClass::SleepLinearVelocityThreshold, CPF_Edit);
	Class.Property(TEXT("SleepAngularVelocityThreshold"), &ThisClass::SleepAngularVelocityThreshold, CPF_Edit);
	Class.Property(TEXT("SleepCounterThreshold"), &ThisClass::SleepCounterThreshold, CPF_Edit);
	Class.Property(TEXT("RaiseMassToPower"), &ThisClass::RaiseMassToPower, CPF_Edit).Meta(TEXT("ClampMin"), TEXT("0.01")).Meta(TEXT("ClampMax"), TEXT("1.0"));
	Class.Property(TEXT("SurfaceType"), &ThisClass::SurfaceType, CPF_Edit);
	Class.Property(TEXT("Strength"), &ThisClass::Strength, CPF_Edit);
	Class.Property(TEXT("DamageModifier"), &ThisClass::DamageModifier, CPF_Edit);
)

EPhysicalSurface UPhysicalMaterial::DetermineSurfaceType(const UPhysicalMaterial* PhysicalMaterial)
{
	// Null is a valid argument, so a caller need not test for it first. The result cannot tell a
	// missing material from one whose type was never set, because the field also starts as
	// SurfaceType_Default: both give 0, while a material set to SurfaceType3 gives 3. A caller
	// that needs the difference must look at the pointer itself. The stored value is returned as
	// it is, with no range check.
	return PhysicalMaterial ? PhysicalMaterial->SurfaceType : SurfaceType_Default;
}
