// Values derived from a mesh are kept per mesh and revision: asked again about an unchanged mesh
// they are not computed again; a commit, a new or cleared description, an undo or another mesh
// computes them afresh; kinds are kept apart.
#include "TextureFixture.h"

#include "Editor.h"
#include "Editor/EditorEngine.h"
#include "Engine/StaticMesh.h"
#include "Mesh/TeskuMeshDerivedCache.h"
#include "MeshDescription.h"
#include "ScopedTransaction.h"
#include "StaticMeshAttributes.h"
#include "TeskuTestHelpers.h"

namespace
{
	class FMeshDerivedCacheTest : public FTextureFixture
	{
	protected:
		/** The kind's value, counting the computations. */
		int32 Value(UStaticMesh* Mesh, const TCHAR* Kind = TEXT("Test.Count"))
		{
			return FTeskuMeshDerivedCache::Get().FindOrCompute<int32>(*Mesh, FName(Kind), [this] { return ++Computed; });
		}

		int32 Computed = 0;
	};
}

TEST_F(FMeshDerivedCacheTest, AValueIsComputedOncePerRevisionOfItsMesh)
{
	UStaticMesh* Mesh = NewMesh(TEXT("/Game/Props/SM_Box"), FLooksShape::Box(FVector3f(10, 10, 10)));
	UStaticMesh* Other = NewMesh(TEXT("/Game/Props/SM_Other"), FLooksShape::Box(FVector3f(10, 10, 10)));
	EXPECT_EQ(Value(Mesh), 1);
	EXPECT_EQ(Value(Mesh), 1) << "kept";
	EXPECT_EQ(Value(Other), 2) << "another mesh, its own value";
	EXPECT_EQ(Value(Mesh, TEXT("Test.Other")), 3) << "another kind, its own value";
	EXPECT_EQ(Value(Mesh), 1);

	struct FCase
	{
		const char* Name;
		TFunction<void()> Change;
	};
	const FCase Changes[] = {
		{"a committed edit", [Mesh] {
			FStaticMeshAttributes(*Mesh->GetMeshDescription(0)).GetVertexPositions()[FVertexID(0)] += FVector3f(1, 0, 0);
			Mesh->CommitMeshDescription(0);
		}},
		{"a new description", [Mesh] { Mesh->CreateMeshDescription(0, *Mesh->GetMeshDescription(0)); }},
		{"a cleared description", [Mesh] { Mesh->ClearMeshDescription(0); }},
		{"an undo", [Mesh] {
			Mesh->SetFlags(RF_Transactional);
			{
				FScopedTransaction Transaction(FText::FromString(TEXT("Edit")));
				Mesh->Modify();
				Mesh->CommitMeshDescription(0);
			}
			EXPECT_TRUE(GEditor->UndoTransaction());
		}},
	};
	for (const FCase& Change : Changes)
	{
		const int32 Before = Value(Mesh);
		Change.Change();
		const int32 After = Value(Mesh);
		EXPECT_NE(After, Before) << Change.Name;
		EXPECT_EQ(Value(Mesh), After) << Change.Name << ": kept again";
	}
	EXPECT_EQ(Value(Other), 2) << "untouched by the other mesh's changes";
}
