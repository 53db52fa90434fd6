/*
 * Checks the mass computed for a cube of 100 units under several materials, scales and overrides.
 * The masses are worked out while the case table is being built, and one loop then compares them,
 * naming the case that is off. The materials differ in density and power, so each factor can be
 * told apart.
 */
#include "CoreMinimal.h"

#include <gtest/gtest.h>
#include "PhysicalMaterials/PhysicalMaterial.h"
#include "PhysicsEngine/AggregateGeom.h"
#include "PhysicsEngine/BodyMass.h"
#include "UObject/UObjectGlobals.h"

TEST(BodyMass, VolumeTimesDensityRaisedToThePowerAndScaled)
{
	FKAggregateGeom Cube;
	Cube.BoxElems.Add(FKBoxElem(100, 100, 100));
	UPhysicalMaterial* Steel = NewObject<UPhysicalMaterial>();
	Steel->Density = 7.85f;
	Steel->RaiseMassToPower = 1.0f;
	UPhysicalMaterial* Foam = NewObject<UPhysicalMaterial>();
	Foam->Density = 0.03f;
	Foam->RaiseMassToPower = 0.5f;
	UPhysicalMaterial* Vacuum = NewObject<UPhysicalMaterial>();
	Vacuum->Density = 0.0f;
	Vacuum->RaiseMassToPower = 1.0f;
	struct FCase
	{
		const char* Name;
		float Mass;
		float Expected;
	};
	// 100 * 100 * 100 = 1,000,000 cubic centimetres at 7.85 g each is 7850 kg. Half the scale on
	// three axes divides that by 8. Foam comes to 30 kg before its power of 0.5.
	const FCase Cases[] = {
		// A metre cube of water weighs a tonne before the default power 0.75.
		{"default material", UE::PhysicsEngine::ComputeBodyMassKg(Cube, FVector::OneVector, nullptr), FMath::Pow(1000.0f, 0.75f)},
		{"steel", UE::PhysicsEngine::ComputeBodyMassKg(Cube, FVector::OneVector, Steel), 7850.0f},
		{"steel scaled body", UE::PhysicsEngine::ComputeBodyMassKg(Cube, FVector(0.5, 0.5, 0.5), Steel), 7850.0f / 8},
		{"steel with mass scale", UE::PhysicsEngine::ComputeBodyMassKg(Cube, FVector::OneVector, Steel, 2.0f), 15700.0f},
		{"foam", UE::PhysicsEngine::ComputeBodyMassKg(Cube, FVector::OneVector, Foam), FMath::Sqrt(30.0f)},
		{"vacuum weighs as hydrogen", UE::PhysicsEngine::ComputeBodyMassKg(Cube, FVector::OneVector, Vacuum), 0.09f},
		{"override", UE::PhysicsEngine::ComputeBodyMassKg(Cube, FVector::OneVector, Steel, 1.0f, true, 12.5f), 12.5f},
		{"override under a gram", UE::PhysicsEngine::ComputeBodyMassKg(Cube, FVector::OneVector, Steel, 1.0f, true, 0.0f), 0.001f},
		{"no shapes", UE::PhysicsEngine::ComputeBodyMassKg(FKAggregateGeom(), FVector::OneVector, Steel), 0.001f},
	};
	for (const FCase& Case : Cases)
	{
		// The tolerance is relative, 0.785 for steel but 1e-7 for the smallest mass.
		EXPECT_NEAR(Case.Mass, Case.Expected, Case.Expected * 1e-4f) << Case.Name;
	}
}
