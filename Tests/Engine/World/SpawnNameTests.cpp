// The names spawned actors get: generated ones count up per base name and never reuse a taken or
// destroyed actor's name; given ones are kept or made unique as the spawn's name mode says; the
// level lists actors in the order they were spawned.
#include "Components/StaticMeshComponent.h"
#include "Engine/Level.h"
#include "Engine/StaticMeshActor.h"
#include "TeskuTestHelpers.h"
#include "WorldTestSupport.h"

namespace
{
	enum class ESpawnStep : uint8
	{
		/** Spawns actors without a name: Count of them, each expected as Expected with its number one up. */
		Spawn,
		/** Spawns one actor with the given name in the given mode. */
		SpawnNamed,
		/** Destroys the actor spawned by the step with index Target. */
		Destroy,
	};

	struct FSpawnStep
	{
		ESpawnStep Step;
		const TCHAR* Name = nullptr;
		ESpawnActorNameMode Mode = ESpawnActorNameMode::Required_Fatal;
		/**
		 * The name expected: "Text" exactly, "Base_+N" for the base with the number N above the
		 * case's first number of that base (a case's generated numbers depend on the process's
		 * earlier spawns), "" for a refused spawn. A Spawn of Count actors expects N, N+1, ...
		 */
		const char* Expected = "";
		int32 Count = 1;
		int32 Target = INDEX_NONE;
	};

	struct FSpawnCase
	{
		const char* What;
		TArray<FSpawnStep> Steps;
	};

	FSpawnStep Spawn(const char* Expected, int32 Count = 1) { return {ESpawnStep::Spawn, nullptr, ESpawnActorNameMode::Required_Fatal, Expected, Count}; }
	FSpawnStep Named(const TCHAR* Name, ESpawnActorNameMode Mode, const char* Expected) { return {ESpawnStep::SpawnNamed, Name, Mode, Expected}; }
	FSpawnStep Destroy(int32 Target) { return {ESpawnStep::Destroy, nullptr, ESpawnActorNameMode::Required_Fatal, "", 1, Target}; }

	/** Checks a name against "Text" or "Base_+N"; the first "Base_+N" of a base fixes the case's offset for it. */
	void ExpectName(const FName Actual, const std::string& Expected, TMap<FString, int32>& FirstNumbers, const std::string& Where)
	{
		const size_t Plus = Expected.find("_+");
		if (Plus == std::string::npos)
		{
			EXPECT_EQ(Utf8(Actual.ToString()), Expected) << Where;
			return;
		}
		const FString Base(Expected.substr(0, Plus).c_str());
		const int32 Above = std::stoi(Expected.substr(Plus + 2));
		EXPECT_EQ(Utf8(Actual.GetPlainNameString()), Utf8(Base)) << Where;
		ASSERT_NE(Actual.GetNumber(), NAME_NO_NUMBER_INTERNAL) << Where << ": " << Utf8(Actual.ToString());
		const int32 Number = NAME_INTERNAL_TO_EXTERNAL(Actual.GetNumber());
		if (const int32* First = FirstNumbers.Find(Base)) { EXPECT_EQ(Number, *First + Above) << Where << ": " << Utf8(Actual.ToString()); }
		else { FirstNumbers.Add(Base, Number - Above); }
	}
}

using FSpawnNameTest = FWorldTest;

TEST_F(FSpawnNameTest, SpawnedActorsAreNamedAndListedAsTheEngineDoes)
{
	const ESpawnActorNameMode Requested = ESpawnActorNameMode::Requested;
	const ESpawnActorNameMode Required = ESpawnActorNameMode::Required_ReturnNull;
	const FSpawnCase Cases[] = {
		{"many of one class count up one by one", {Spawn("StaticMeshActor_+0", 300)}},
		{"destroyed actors' names are not given again",
			{Spawn("StaticMeshActor_+0", 5), Destroy(0), Spawn("StaticMeshActor_+5", 3)}},
		{"a given name is kept, and made unique only when asked",
			{Named(TEXT("Chair"), Required, "Chair"), Named(TEXT("Chair"), Required, ""), Named(TEXT("Chair"), Requested, "Chair_+0"),
				Named(TEXT("Chair"), Requested, "Chair_+1")}},
		{"names compare without case; the made name keeps the asked spelling",
			{Named(TEXT("Table"), Required, "Table"), Named(TEXT("TABLE"), Required, ""), Named(TEXT("tAbLe"), Requested, "tAbLe_+0")}},
		{"a given name with a number is kept; made unique, it counts from its text without the number",
			{Named(TEXT("Lamp_7"), Required, "Lamp_7"), Named(TEXT("Lamp_7"), Requested, "Lamp_+0"), Named(TEXT("Lamp_07"), Required, "Lamp_07")}},
		{"a generated name already given by hand is skipped", {Spawn("StaticMeshActor_+0"), Named(TEXT("StaticMeshActor_%d"), Required, "StaticMeshActor_+1"),
			Spawn("StaticMeshActor_+2", 2)}},
	};

	int32 MapIndex = 0;
	for (const FSpawnCase& Case : Cases)
	{
		SCOPED_TRACE(Case.What);
		UWorld* World = NewMap(*FString::Printf(TEXT("/Game/Maps/SpawnNames%d"), MapIndex++));
		ASSERT_NE(World, nullptr);
		TMap<FString, int32> FirstNumbers;
		TArray<AActor*> BySteps;
		TArray<AActor*> Listed{World->GetWorldSettings()};
		for (int32 StepIndex = 0; StepIndex < Case.Steps.Num(); ++StepIndex)
		{
			const FSpawnStep& Step = Case.Steps[StepIndex];
			const std::string Where = "step " + std::to_string(StepIndex);
			if (Step.Step == ESpawnStep::Destroy)
			{
				AActor* Target = BySteps[Step.Target];
				ASSERT_NE(Target, nullptr);
				EXPECT_TRUE(World->DestroyActor(Target)) << Where;
				Listed.Remove(Target);
				BySteps.Add(nullptr);
				continue;
			}
			for (int32 Index = 0; Index < Step.Count; ++Index)
			{
				FActorSpawnParameters Parameters;
				std::string Expected = Step.Expected;
				if (Step.Name)
				{
					// "%d" in a given name stands for the number the class's next generated name would have.
					FString Name(Step.Name);
					if (Name.Contains(TEXT("%d")))
					{
						const int32* First = FirstNumbers.Find(TEXT("StaticMeshActor"));
						ASSERT_NE(First, nullptr) << Where;
						Name = Name.Replace(TEXT("%d"), *FString::FromInt(*First + 1));
					}
					Parameters.Name = FName(*Name);
					Parameters.NameMode = Step.Mode;
				}
				AStaticMeshActor* Actor = World->SpawnActor<AStaticMeshActor>(Parameters);
				if (Expected.empty())
				{
					EXPECT_EQ(Actor, nullptr) << Where << ": a taken name is refused";
					BySteps.Add(nullptr);
					continue;
				}
				ASSERT_NE(Actor, nullptr) << Where;
				const size_t Plus = Expected.find("_+");
				if (Plus != std::string::npos) { Expected = Expected.substr(0, Plus + 2) + std::to_string(std::stoi(Expected.substr(Plus + 2)) + Index); }
				ExpectName(Actor->GetFName(), Expected, FirstNumbers, Where);
				EXPECT_EQ(Actor->GetOuter(), World->PersistentLevel) << Where;
				ASSERT_NE(Actor->GetStaticMeshComponent(), nullptr) << Where;
				EXPECT_EQ(Utf8(Actor->GetStaticMeshComponent()->GetName()), "StaticMeshComponent0") << Where;
				EXPECT_EQ(Actor->GetStaticMeshComponent()->GetOuter(), Actor) << Where;
				EXPECT_EQ(StaticFindObject(nullptr, World->PersistentLevel, *Actor->GetName()), Actor) << Where << ": found by its name";
				BySteps.Add(Actor);
				Listed.Add(Actor);
			}
		}
		EXPECT_EQ(World->PersistentLevel->Actors, Listed) << "the level lists the actors in the order they were spawned";
	}
}

TEST_F(FSpawnNameTest, ASpawnedActorStartsFromItsClassDefaultsAndHoldsComponentsOfItsOwn)
{
	UWorld* World = NewMap(TEXT("/Game/Maps/SpawnDefaults"));
	ASSERT_NE(World, nullptr);
	const AStaticMeshActor* Defaults = GetDefault<AStaticMeshActor>();
	ASSERT_NE(Defaults->GetStaticMeshComponent(), nullptr);
	for (int32 Index = 0; Index < 3; ++Index)
	{
		SCOPED_TRACE(Index);
		const FVector Location(100.0 * Index, -50.0, 25.0);
		AStaticMeshActor* Actor = World->SpawnActor<AStaticMeshActor>(Location, FRotator::ZeroRotator);
		ASSERT_NE(Actor, nullptr);
		UStaticMeshComponent* Component = Actor->GetStaticMeshComponent();
		ASSERT_NE(Component, nullptr);
		// The values copied from the class default object named its component: each actor points at its own.
		EXPECT_NE(Component, Defaults->GetStaticMeshComponent());
		EXPECT_EQ(Component->GetOuter(), Actor);
		EXPECT_EQ(Actor->GetRootComponent(), Component);
		EXPECT_TRUE(Component->HasAnyFlags(RF_DefaultSubObject));
		EXPECT_EQ(Actor->GetComponents(), TArray<UActorComponent*>{Component});
		EXPECT_EQ(Utf8(Component->GetCollisionProfileName().ToString()), "BlockAll");
		EXPECT_EQ(Component->GetMobility(), EComponentMobility::Static);
		EXPECT_TRUE(Component->IsRegistered());
		EXPECT_EQ(Actor->GetActorLocation(), Location);
		EXPECT_EQ(Component->Bounds.Origin, Location) << "bounds follow the placed transform";
	}
}
