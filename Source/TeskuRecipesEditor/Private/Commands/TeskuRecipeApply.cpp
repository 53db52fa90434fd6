// ApplyRecipes: one actor's recipe components, its breakable's geometry collection and the physics
// of its root. Every change is marked for the command's transaction before it is made.
#include "Commands/TeskuRecipeApply.h"

#include "Commands/TeskuRecipeLookups.h"
#include "Components/StaticMeshComponent.h"
#include "Dom/JsonValue.h"
#include "Engine/StaticMesh.h"
#include "GameFramework/Actor.h"
#include "GameFramework/Pawn.h"
#include "GeometryCollection/GeometryCollectionObject.h"
#include "TeskuBreakableComponent.h"
#include "Templates/Casts.h"
#include "TeskuBuoyancyComponent.h"
#include "TeskuCollisionSoundComponent.h"
#include "TeskuFootstepComponent.h"
#include "TeskuImpactLibrary.h"
#include "TeskuImpactProfile.h"

namespace TeskuRecipes
{
	namespace
	{
		// The seed of every cut made for a breakable here, so that the same mesh always breaks alike.
		constexpr int32 BreakableSeed = 7;

		// These four spellings match the ones RecipeComponentNames offers in the command schema. A
		// name offered there without a branch in ApplyRecipes would pass the schema and end up as
		// "not a recipe".
		const TCHAR* const CollisionSound = TEXT("collision_sound");
		const TCHAR* const Buoyancy = TEXT("buoyancy");
		const TCHAR* const Footstep = TEXT("footstep");
		const TCHAR* const Breakable = TEXT("breakable");

		// Ignores case like the comparisons in ApplyRecipes, so a list holding "Buoyancy" also
		// triggers the physics step after the loop.
		bool HoldsName(const TArray<FString>& Names, const TCHAR* Name)
		{
			return Names.ContainsByPredicate([Name](const FString& Each) { return Each.Equals(Name, ESearchCase::IgnoreCase); });
		}

		/** The break threshold of the profile row for the material; 0 without a profile. */
		float RowBreakSpeed(const UTeskuImpactProfile* Profile, const FTeskuHitMaterial& Material)
		{
			// A row's own 0 and a missing profile look the same to the callers: both mean that no
			// speed change breaks the material.
			return Profile ? Profile->FindEffect(Material).BreakSpeed : 0.0f;
		}

		// Looks at the actor's class and the threshold, not at its root. A non-pawn without a
		// static mesh root is therefore still given collision_sound and buoyancy, and ApplyRecipes
		// then reports both as skipped.
		TArray<FString> AutoChoose(const AActor& Actor, float BreakSpeed)
		{
			if (Actor.IsA(APawn::StaticClass()))
			{
				return {Footstep};
			}
			TArray<FString> Names = {CollisionSound, Buoyancy};
			if (BreakSpeed > 0.0f)
			{
				Names.Add(Breakable);
			}
			return Names;
		}

		/** Finds or adds the recipe's component and ties it to the explicit profile; true when it was added now. */
		template <class T>
		bool AddProfiledRecipe(AActor& Actor, UTeskuImpactProfile* Profile)
		{
			bool bCreated = false;
			// Actor is a reference and the class is never null, the two cases in which
			// FindOrAddComponent answers null, so the result is used unchecked.
			T* const Component = Cast<T>(FindOrAddComponent(&Actor, T::StaticClass(), bCreated));
			if (Profile)
			{
				// Marked so that an undo gives an existing component its earlier profile back.
				Component->Modify();
				Component->Profile = Profile;
			}
			return bCreated;
		}
	}

	// Reads material, density and threshold once, sorts each requested name into added, already
	// present or skipped, and only then touches the root's physics, so that step runs once however
	// many recipes need it. A name given twice finds its own component the second time: "buoyancy"
	// twice on a bare mesh actor appears once under added and once under already_present.
	TSharedRef<FJsonObject> ApplyRecipes(AActor* Actor, const FTeskuRecipeApplyOptions& Options, TArray<FString>& Warnings)
	{
		TSharedRef<FJsonObject> Entry = MakeShared<FJsonObject>();
		const FString Label = ActorLabelOf(Actor);
		Entry->SetStringField(TEXT("actor"), Label);
		if (!Actor)
		{
			// Without an actor the entry still carries its string and array fields, empty, so a
			// reader need not test for them. density_kg_m3 stays out, as it does for an actor
			// whose root is not a static mesh.
			Entry->SetStringField(TEXT("material_class"), FString());
			Entry->SetStringField(TEXT("substrate"), FString());
			Entry->SetArrayField(TEXT("added"), {});
			Entry->SetArrayField(TEXT("already_present"), {});
			Entry->SetArrayField(TEXT("skipped"), {});
			return Entry;
		}

		// Only the root counts; a static mesh component deeper in the actor is ignored. A
		// character's root is a capsule, so Root is null there and the material stays at its
		// defaults.
		UStaticMeshComponent* const Root = Cast<UStaticMeshComponent>(Actor->GetRootComponent());
		const FTeskuHitMaterial Material = Root ? HitMaterialOf(Root) : FTeskuHitMaterial();
		Entry->SetStringField(TEXT("material_class"), Material.MaterialClass);
		Entry->SetStringField(TEXT("substrate"), Material.Substrate);
		const float Density = Root ? UTeskuImpactLibrary::TeskuDensity(Root) : 0.0f;
		if (Root)
		{
			Entry->SetNumberField(TEXT("density_kg_m3"), Density);
		}

		// The threshold comes from the profile that ResolveProfile answers, even when no explicit
		// one was given; the components below are only ever tied to the explicit one.
		const float BreakSpeed = RowBreakSpeed(UTeskuImpactLibrary::ResolveProfile(Options.Profile), Material);
		const TArray<FString> Names = Options.bAutoChoose ? AutoChoose(*Actor, BreakSpeed) : Options.Components;
		const bool bPawn = Actor->IsA(APawn::StaticClass());

		TArray<FString> Added;
		TArray<FString> AlreadyPresent;
		TArray<FString> Skipped;
		for (const FString& Name : Names)
		{
			// Tested before the root, because a pawn's root is often not a static mesh and
			// footsteps do not need one.
			if (Name.Equals(Footstep, ESearchCase::IgnoreCase))
			{
				if (!bPawn)
				{
					Skipped.Add(TEXT("footstep: not a pawn or character"));
					continue;
				}
				(AddProfiledRecipe<UTeskuFootstepComponent>(*Actor, Options.Profile) ? Added : AlreadyPresent).Add(Name);
				continue;
			}
			if (!Root)
			{
				Skipped.Add(FString::Printf(TEXT("%s: the actor's root is not a static mesh"), *Name));
				continue;
			}
			if (Name.Equals(CollisionSound, ESearchCase::IgnoreCase))
			{
				(AddProfiledRecipe<UTeskuCollisionSoundComponent>(*Actor, Options.Profile) ? Added : AlreadyPresent).Add(Name);
			}
			else if (Name.Equals(Buoyancy, ESearchCase::IgnoreCase))
			{
				(AddProfiledRecipe<UTeskuBuoyancyComponent>(*Actor, Options.Profile) ? Added : AlreadyPresent).Add(Name);
				// The component stays added; this only tells the caller which mass is used. The
				// negated comparison also catches a NaN, which a test for <= 0 would miss.
				if (!(Density > 0.0f))
				{
					Warnings.Add(FString::Printf(TEXT("%s has no Tesku density: buoyancy uses its Chaos mass."), *Label));
				}
			}
			else if (Name.Equals(Breakable, ESearchCase::IgnoreCase))
			{
				FString Message;
				// Fetched before the component, so a failed cut leaves the actor without a new
				// breakable. With rebuild off, a saved collection is reused as it is and the piece
				// count and seed have no effect.
				UGeometryCollection* const Collection = EnsureGeometryCollection(Root->GetStaticMesh(), Options.Pieces, BreakableSeed, false, Message);
				if (!Collection)
				{
					Skipped.Add(FString::Printf(TEXT("breakable: %s"), *Message));
					continue;
				}
				bool bCreated = false;
				UTeskuBreakableComponent* const Component = FindOrAddBreakable(Actor, bCreated);
				Component->Modify();
				Component->GeometryCollection = TSoftObjectPtr<UGeometryCollection>(Collection);
				if (Options.Profile)
				{
					Component->Profile = Options.Profile;
				}
				Entry->SetStringField(TEXT("geometry_collection"), Collection->GetPathName());
				// Either threshold is enough. A row of 0 with an override of 400 gives no warning,
				// and neither does a row of 300 with no override.
				if (!(BreakSpeed > 0.0f) && !(Component->BreakSpeedOverride > 0.0f))
				{
					const FString Class = Material.MaterialClass.IsEmpty() ? FString(TEXT("no class")) : Material.MaterialClass;
					Warnings.Add(FString::Printf(
						TEXT("%s (%s) does not break in the profile (BreakSpeed 0): only Break() or a BreakSpeedOverride breaks it."), *Label, *Class));
				}
				(bCreated ? Added : AlreadyPresent).Add(Name);
			}
			else
			{
				// The schema admits only the four names; a caller of its own may pass others.
				Skipped.Add(FString::Printf(TEXT("%s: not a recipe"), *Name));
			}
		}

		if (Root)
		{
			// A root that already simulates keeps its mobility and collision profile. The
			// requested names are tested, not the added ones, so an actor that had the component
			// before is switched on too.
			if (Options.bSimulate && (HoldsName(Names, Buoyancy) || HoldsName(Names, CollisionSound)) && !Root->IsSimulatingPhysics())
			{
				Root->Modify();
				// Mobility comes first because only a movable component can simulate. The
				// PhysicsActor preset then turns on the physics collision that a simulated body
				// needs.
				Root->SetMobility(EComponentMobility::Movable);
				Root->SetCollisionProfileName(FName(TEXT("PhysicsActor")), true);
				Root->SetSimulatePhysics(true);
				Entry->SetBoolField(TEXT("simulate_physics_enabled"), true);
			}
			// Applies when the step above did not run, for instance with simulate off or when
			// breakable was the only recipe.
			if (HoldsName(Names, Breakable) && !Root->IsMovable())
			{
				Root->Modify();
				Root->SetMobility(EComponentMobility::Movable);
			}
		}

		Entry->SetArrayField(TEXT("added"), ToJsonStrings(Added));
		Entry->SetArrayField(TEXT("already_present"), ToJsonStrings(AlreadyPresent));
		Entry->SetArrayField(TEXT("skipped"), ToJsonStrings(Skipped));
		return Entry;
	}
}
