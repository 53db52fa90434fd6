/*
 * Guards one mesh with a lock and tells listeners about changes. Edits and replacements run under
 * MeshLock and release it before BroadcastChange, so listeners are called without that lock held
 * by the edit. The constructors create the mesh object, and later changes replace its contents, so
 * a pointer from GetMeshPtr stays valid for this object's lifetime.
 */
#include "UDynamicMesh.h"

#include "Misc/ScopeLock.h"
#include "UObject/PropertyTable.h"

using UE::Geometry::FDynamicMesh3;

IMPLEMENT_CLASS(UDynamicMesh)

UDynamicMesh::UDynamicMesh()
{
	InitializeNewMesh();
}

UDynamicMesh::UDynamicMesh(const FObjectInitializer& ObjectInitializer) : UObject(ObjectInitializer)
{
	InitializeNewMesh();
}

UDynamicMesh::~UDynamicMesh() = default;

void UDynamicMesh::InitializeNewMesh()
{
	Mesh = MakeUnique<FDynamicMesh3>();
	Mesh->EnableTriangleGroups();
	Mesh->EnableAttributes();
}

UDynamicMesh* UDynamicMesh::Reset()
{
	{
		FScopeLock Lock(&MeshLock);
		Mesh->Clear();
		Mesh->EnableTriangleGroups();
		Mesh->EnableAttributes();
	}
	BroadcastChange({EDynamicMeshChangeType::GeneralEdit, EDynamicMeshAttributeChangeFlags::MeshTopology, false});
	return this;
}

void UDynamicMesh::ProcessMesh(TFunctionRef<void(const FDynamicMesh3&)> ProcessFunc) const
{
	FScopeLock Lock(&MeshLock);
	ProcessFunc(*Mesh);
}

void UDynamicMesh::EditMesh(TFunctionRef<void(FDynamicMesh3&)> EditFunc, EDynamicMeshChangeType ChangeType,
	EDynamicMeshAttributeChangeFlags ChangeFlags, bool bDeferChangeEvents)
{
	{
		FScopeLock Lock(&MeshLock);
		EditFunc(*Mesh);
	}
	// A caller that defers must call BroadcastChange itself, or listeners never hear of the edit.
	if (!bDeferChangeEvents) { BroadcastChange({ChangeType, ChangeFlags, false}); }
}

void UDynamicMesh::SetMesh(const FDynamicMesh3& NewMesh)
{
	EditMesh([&NewMesh](FDynamicMesh3& Edit) { Edit = NewMesh; }, EDynamicMeshChangeType::GeneralEdit, EDynamicMeshAttributeChangeFlags::MeshTopology);
}

void UDynamicMesh::SetMesh(FDynamicMesh3&& NewMesh)
{
	// The move happens inside the callback, under the lock, and leaves the caller's mesh
	// moved-from.
	EditMesh([&NewMesh](FDynamicMesh3& Edit) { Edit = MoveTemp(NewMesh); }, EDynamicMeshChangeType::GeneralEdit, EDynamicMeshAttributeChangeFlags::MeshTopology);
}

void UDynamicMesh::ApplyChange(const FMeshReplacementChange* Change, bool bRevert)
{
	const FMeshReplacementChange::FMeshPtr& Source = Change->GetMesh(bRevert);
	{
		FScopeLock Lock(&MeshLock);
		// Copied, not moved: the record keeps its mesh for the next undo or redo. A record without
		// a mesh empties this one.
		if (Source.IsValid()) { *Mesh = *Source; }
		else { Mesh->Clear(); }
	}
	BroadcastChange({EDynamicMeshChangeType::MeshReplacementChange, EDynamicMeshAttributeChangeFlags::Unknown, bRevert});
}

void UDynamicMesh::BroadcastChange(const FDynamicMeshChangeInfo& Info)
{
	// Both events fire for each broadcast, the one with details first.
	MeshChangedEvent.Broadcast(this, Info);
	MeshModifiedBPEvent.Broadcast(this);
}
