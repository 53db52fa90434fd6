// Models in the editor: a dynamic mesh actor shows its mesh, and whole-mesh replacements stored in
// the open transaction are undone and redone in order, together with the step's snapshots.
#include "EditorTestSupport.h"

#include "Changes/MeshReplacementChange.h"
#include "Components/DynamicMeshComponent.h"
#include "DynamicMeshActor.h"
#include "Editor/Transactor.h"
#include "Misc/ITransaction.h"
#include "ScopedTransaction.h"
#include "UDynamicMesh.h"

using namespace UE::Geometry;

namespace
{
	// Adds a right triangle with legs of 10 in the Z = 0 plane, spanning X to X + 10. Its vertices
	// are always new, so repeated calls never share an edge and can't be refused for one.
	void AddTriangleAt(FDynamicMesh3& Mesh, double X)
	{
		const int32 A = Mesh.AppendVertex(FVector3d(X, 0, 0));
		const int32 B = Mesh.AppendVertex(FVector3d(X + 10, 0, 0));
		const int32 C = Mesh.AppendVertex(FVector3d(X, 10, 0));
		Mesh.AppendTriangle(A, B, C);
	}

	/** An edit recorded the way the modelling commands record theirs: copy, modify, edit, copy, store. */
	void EditWithUndo(UDynamicMeshComponent* Component, TFunctionRef<void(FDynamicMesh3&)> Edit)
	{
		// A full copy taken before anything changes. Copying after the edit would make undo
		// restore the edited mesh.
		TSharedPtr<FDynamicMesh3> Before = MakeShared<FDynamicMesh3>();
		Component->GetDynamicMesh()->ProcessMesh([&](const FDynamicMesh3& Mesh) { *Before = Mesh; });
		// Comes before the edit so that the open transaction can record the component as it was.
		Component->Modify();
		Component->GetDynamicMesh()->EditMesh(Edit);
		Component->NotifyMeshUpdated();
		// `GUndo` is null when no transaction is open. The edit then stands, but the second copy
		// is skipped and nothing is stored.
		if (GUndo)
		{
			TSharedPtr<FDynamicMesh3> After = MakeShared<FDynamicMesh3>();
			Component->GetDynamicMesh()->ProcessMesh([&](const FDynamicMesh3& Mesh) { *After = Mesh; });
			// The change holds two whole meshes rather than a list of operations, which lets
			// triangle ids and their gaps come back unchanged.
			GUndo->StoreUndo(Component, MakeUnique<FMeshReplacementChange>(Before, After));
		}
	}

	int32 Triangles(UDynamicMeshComponent* Component) { return Component->GetDynamicMesh()->GetTriangleCount(); }
}

using FMeshReplacementTest = FEditorTest;

TEST_F(FMeshReplacementTest, AnActorShowsItsMeshAndItsBoundsFollowEdits)
{
	ADynamicMeshActor* Actor = Cast<ADynamicMeshActor>(EditorWorld()->SpawnActor(ADynamicMeshActor::StaticClass()));
	ASSERT_NE(Actor, nullptr);
	UDynamicMeshComponent* Component = Actor->GetDynamicMeshComponent();
	ASSERT_NE(Component, nullptr);
	EXPECT_EQ(Actor->GetRootComponent(), Component);
	ASSERT_NE(Component->GetDynamicMesh(), nullptr);
	EXPECT_TRUE(Component->GetDynamicMesh()->IsEmpty());
	EXPECT_TRUE(Component->GetMesh()->HasAttributes());

	int32 Events = 0;
	Component->GetDynamicMesh()->MeshChangedEvent.AddLambda([&Events](UDynamicMesh*, const FDynamicMeshChangeInfo&) { ++Events; });
	Component->EditMesh([](FDynamicMesh3& Mesh) { AddTriangleAt(Mesh, 100); });
	// The lambda appends three vertices and a triangle, yet listeners hear of one change for the
	// whole edit.
	EXPECT_EQ(Events, 1);
	// The last argument holds the change event back, so the count stays at 1.
	Component->GetDynamicMesh()->EditMesh([](FDynamicMesh3&) {}, EDynamicMeshChangeType::GeneralEdit, EDynamicMeshAttributeChangeFlags::Unknown, true);
	EXPECT_EQ(Events, 1);
	// The triangle at 100 spans 100 to 110 in X and 0 to 10 in Y.
	EXPECT_NEAR(Component->Bounds.GetBox().Min.X, 100.0, 1e-9);
	EXPECT_NEAR(Component->Bounds.GetBox().Max.Y, 10.0, 1e-9);

	Component->GetDynamicMesh()->Reset();
	EXPECT_TRUE(Component->GetDynamicMesh()->IsEmpty());
	// Resetting clears the geometry but leaves triangle groups enabled.
	EXPECT_TRUE(Component->GetMesh()->HasTriangleGroups());
}

TEST_F(FMeshReplacementTest, UndoRestoresEachEditInReverseAndRedoReplaysThemWithTheSpawn)
{
	ADynamicMeshActor* Actor = nullptr;
	{
		// The inner scope closes the transaction at its brace, so the spawn and both edits form a
		// single undo step.
		FScopedTransaction Transaction(FText::FromString(TEXT("Make model")));
		Actor = Cast<ADynamicMeshActor>(EditorWorld()->SpawnActor(ADynamicMeshActor::StaticClass()));
		ASSERT_NE(Actor, nullptr);
		EditWithUndo(Actor->GetDynamicMeshComponent(), [](FDynamicMesh3& Mesh) { AddTriangleAt(Mesh, 0); });
		// The two changes chain: the first goes from 0 triangles to 1, the second from 1 to 2.
		// Undo has to run them backwards to end at 0; run forwards, it would restore the empty
		// mesh first and finish with 1 triangle.
		EditWithUndo(Actor->GetDynamicMeshComponent(), [](FDynamicMesh3& Mesh) { AddTriangleAt(Mesh, 50); });
	}
	UDynamicMeshComponent* Component = Actor->GetDynamicMeshComponent();
	{
		FScopedTransaction Transaction(FText::FromString(TEXT("Edit model")));
		// Removes the lower id of the two, leaving triangle 1 behind a gap at 0.
		EditWithUndo(Component, [](FDynamicMesh3& Mesh) { Mesh.RemoveTriangle(0); });
	}
	EXPECT_EQ(Triangles(Component), 1);
	EXPECT_FALSE(Component->GetMesh()->IsTriangle(0));

	ASSERT_TRUE(GEditor->UndoTransaction());
	EXPECT_EQ(Triangles(Component), 2);
	EXPECT_TRUE(Component->GetMesh()->IsTriangle(0));
	// Takes back the first step, spawn included. The actor is no longer valid, but the component
	// pointer is still read to check that its mesh is empty again.
	ASSERT_TRUE(GEditor->UndoTransaction());
	EXPECT_FALSE(IsValid(Actor));
	EXPECT_EQ(Triangles(Component), 0);

	ASSERT_TRUE(GEditor->RedoTransaction());
	EXPECT_TRUE(IsValid(Actor));
	EXPECT_EQ(Triangles(Component), 2);
	// The second triangle reaches from 50 to 60, so the bounds must have followed the redone mesh.
	EXPECT_NEAR(Component->Bounds.GetBox().Max.X, 60.0, 1e-9);
	ASSERT_TRUE(GEditor->RedoTransaction());
	EXPECT_EQ(Triangles(Component), 1);
	// Ids come back exactly, gaps included.
	EXPECT_EQ(Component->GetMesh()->MaxTriangleID(), 2);
	EXPECT_TRUE(Component->GetMesh()->IsTriangle(1));
}

TEST_F(FMeshReplacementTest, AnEditWithoutATransactionIsKeptButNotUndoable)
{
	ADynamicMeshActor* Actor = Cast<ADynamicMeshActor>(EditorWorld()->SpawnActor(ADynamicMeshActor::StaticClass()));
	// The test means something only with no transaction open.
	ASSERT_EQ(GUndo, nullptr);
	// Read after the spawn, so that the comparison at the end covers the edit alone.
	const int32 Steps = GEditor->Trans->GetQueueLength();
	EditWithUndo(Actor->GetDynamicMeshComponent(), [](FDynamicMesh3& Mesh) { AddTriangleAt(Mesh, 0); });
	EXPECT_EQ(Triangles(Actor->GetDynamicMeshComponent()), 1);
	EXPECT_EQ(GEditor->Trans->GetQueueLength(), Steps);
}
