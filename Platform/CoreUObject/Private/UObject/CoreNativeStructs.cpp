// The property tables of the engine's maths types, so that members of these types are saved,
// copied and snapshot like any other.
#include "UObject/PropertyTable.h"

namespace
{
	/** Names FTransform's own (protected) members for its table. */
	struct FTransformMembers : FTransform
	{
		// C++ lets a derived struct form a pointer to a protected base member only when the member
		// is named through the derived struct, hence FTransformMembers:: and not FTransform::. The
		// result still has the type of a pointer to a member of FTransform, because that is where
		// the member is declared, so it works on any FTransform. The functions are static, so no
		// FTransformMembers object is ever needed.
		static constexpr FQuat FTransform::* RotationMember() { return &FTransformMembers::Rotation; }
		// The return type must match the member's declared type exactly; if Translation changed
		// type, this would stop compiling instead of describing the wrong bytes.
		static constexpr FVector FTransform::* TranslationMember() { return &FTransformMembers::Translation; }
		static constexpr FVector FTransform::* Scale3DMember() { return &FTransformMembers::Scale3D; }
	};
}

// One package path for all the tables below, so the types cannot drift into different packages.
#define TESKU_MATH_PACKAGE TEXT("/Script/CoreUObject")

// Each entry ties a text name to a member pointer, and ThisStruct stands for the struct being
// described. The names are plain strings, so renaming a C++ member leaves its text name as it was.
// Entries keep their listed order, which need not be the usual one: FColor goes B, G, R, A. The
// validity members of FBox and FBox2D are listed beside Min and Max so that they travel with the
// corners. The commas in a body all lie inside brackets, so the preprocessor does not split an
// entry at them.
IMPLEMENT_BASE_STRUCTURE(FVector, TEXT("FVector"), TESKU_MATH_PACKAGE,
	Struct.Property(TEXT("X"), &ThisStruct::X);
	Struct.Property(TEXT("Y"), &ThisStruct::Y);
	Struct.Property(TEXT("Z"), &ThisStruct::Z);
)
IMPLEMENT_BASE_STRUCTURE(FVector3f, TEXT("FVector3f"), TESKU_MATH_PACKAGE,
	Struct.Property(TEXT("X"), &ThisStruct::X);
	Struct.Property(TEXT("Y"), &ThisStruct::Y);
	Struct.Property(TEXT("Z"), &ThisStruct::Z);
)
IMPLEMENT_BASE_STRUCTURE(FVector2D, TEXT("FVector2D"), TESKU_MATH_PACKAGE,
	Struct.Property(TEXT("X"), &ThisStruct::X);
	Struct.Property(TEXT("Y"), &ThisStruct::Y);
)
IMPLEMENT_BASE_STRUCTURE(FVector2f, TEXT("FVector2f"), TESKU_MATH_PACKAGE,
	Struct.Property(TEXT("X"), &ThisStruct::X);
	Struct.Property(TEXT("Y"), &ThisStruct::Y);
)
IMPLEMENT_BASE_STRUCTURE(FVector4, TEXT("FVector4"), TESKU_MATH_PACKAGE,
	Struct.Property(TEXT("X"), &ThisStruct::X);
	Struct.Property(TEXT("Y"), &ThisStruct::Y);
	Struct.Property(TEXT("Z"), &ThisStruct::Z);
	Struct.Property(TEXT("W"), &ThisStruct::W);
)
IMPLEMENT_BASE_STRUCTURE(FRotator, TEXT("FRotator"), TESKU_MATH_PACKAGE,
	Struct.Property(TEXT("Pitch"), &ThisStruct::Pitch);
	Struct.Property(TEXT("Yaw"), &ThisStruct::Yaw);
	Struct.Property(TEXT("Roll"), &ThisStruct::Roll);
)
IMPLEMENT_BASE_STRUCTURE(FQuat, TEXT("FQuat"), TESKU_MATH_PACKAGE,
	Struct.Property(TEXT("X"), &ThisStruct::X);
	Struct.Property(TEXT("Y"), &ThisStruct::Y);
	Struct.Property(TEXT("Z"), &ThisStruct::Z);
	Struct.Property(TEXT("W"), &ThisStruct::W);
)
IMPLEMENT_BASE_STRUCTURE(FTransform, TEXT("FTransform"), TESKU_MATH_PACKAGE,
	Struct.Property(TEXT("Rotation"), FTransformMembers::RotationMember());
	Struct.Property(TEXT("Translation"), FTransformMembers::TranslationMember());
	Struct.Property(TEXT("Scale3D"), FTransformMembers::Scale3DMember());
)
IMPLEMENT_BASE_STRUCTURE(FLinearColor, TEXT("FLinearColor"), TESKU_MATH_PACKAGE,
	Struct.Property(TEXT("R"), &ThisStruct::R);
	Struct.Property(TEXT("G"), &ThisStruct::G);
	Struct.Property(TEXT("B"), &ThisStruct::B);
	Struct.Property(TEXT("A"), &ThisStruct::A);
)
IMPLEMENT_BASE_STRUCTURE(FColor, TEXT("FColor"), TESKU_MATH_PACKAGE,
	Struct.Property(TEXT("B"), &ThisStruct::B);
	Struct.Property(TEXT("G"), &ThisStruct::G);
	Struct.Property(TEXT("R"), &ThisStruct::R);
	Struct.Property(TEXT("A"), &ThisStruct::A);
)
IMPLEMENT_BASE_STRUCTURE(FBox, TEXT("FBox"), TESKU_MATH_PACKAGE,
	Struct.Property(TEXT("Min"), &ThisStruct::Min);
	Struct.Property(TEXT("Max"), &ThisStruct::Max);
	Struct.Property(TEXT("IsValid"), &ThisStruct::IsValid);
)
IMPLEMENT_BASE_STRUCTURE(FBox2D, TEXT("FBox2D"), TESKU_MATH_PACKAGE,
	Struct.Property(TEXT("Min"), &ThisStruct::Min);
	Struct.Property(TEXT("Max"), &ThisStruct::Max);
	Struct.Property(TEXT("bIsValid"), &ThisStruct::bIsValid);
)
IMPLEMENT_BASE_STRUCTURE(FSphere, TEXT("FSphere"), TESKU_MATH_PACKAGE,
	Struct.Property(TEXT("Center"), &ThisStruct::Center);
	Struct.Property(TEXT("W"), &ThisStruct::W);
)
IMPLEMENT_BASE_STRUCTURE(FBoxSphereBounds, TEXT("FBoxSphereBounds"), TESKU_MATH_PACKAGE,
	Struct.Property(TEXT("Origin"), &ThisStruct::Origin);
	Struct.Property(TEXT("BoxExtent"), &ThisStruct::BoxExtent);
	Struct.Property(TEXT("SphereRadius"), &ThisStruct::SphereRadius);
)
IMPLEMENT_BASE_STRUCTURE(FPlane, TEXT("FPlane"), TESKU_MATH_PACKAGE,
	Struct.Property(TEXT("X"), &ThisStruct::X);
	Struct.Property(TEXT("Y"), &ThisStruct::Y);
	Struct.Property(TEXT("Z"), &ThisStruct::Z);
	Struct.Property(TEXT("W"), &ThisStruct::W);
)
IMPLEMENT_BASE_STRUCTURE(FIntPoint, TEXT("FIntPoint"), TESKU_MATH_PACKAGE,
	Struct.Property(TEXT("X"), &ThisStruct::X);
	Struct.Property(TEXT("Y"), &ThisStruct::Y);
)
IMPLEMENT_BASE_STRUCTURE(FIntVector, TEXT("FIntVector"), TESKU_MATH_PACKAGE,
	Struct.Property(TEXT("X"), &ThisStruct::X);
	Struct.Property(TEXT("Y"), &ThisStruct::Y);
	Struct.Property(TEXT("Z"), &ThisStruct::Z);
)

namespace
{
	// Registered when the library loads, so they are found by name like every other type.
	const UE::CoreUObject::Private::FTypeRegistrant GMathStructs([]() {
		(void)TBaseStructure<FVector>::Get();
		(void)TBaseStructure<FVector3f>::Get();
		(void)TBaseStructure<FVector2D>::Get();
		(void)TBaseStructure<FVector2f>::Get();
		(void)TBaseStructure<FVector4>::Get();
		(void)TBaseStructure<FRotator>::Get();
		(void)TBaseStructure<FQuat>::Get();
		(void)TBaseStructure<FTransform>::Get();
		(void)TBaseStructure<FLinearColor>::Get();
		(void)TBaseStructure<FColor>::Get();
		(void)TBaseStructure<FBox>::Get();
		(void)TBaseStructure<FBox2D>::Get();
		(void)TBaseStructure<FSphere>::Get();
		(void)TBaseStructure<FBoxSphereBounds>::Get();
		(void)TBaseStructure<FPlane>::Get();
		(void)TBaseStructure<FIntPoint>::Get();
		(void)TBaseStructure<FIntVector>::Get();
		// The work is done by the Get calls above, whose results are dropped with the void casts;
		// the zero says nothing about the tables. Each table in this file has its own Get call in
		// the list, so a newly added table needs one as well, or it is not registered here when
		// the library loads.
		return 0;
	});
}
