// UDynamicMesh: an object that owns one FDynamicMesh3. Reads and edits go through ProcessMesh and
// EditMesh, which hold the mesh for the callback and tell listeners afterwards.
#pragma once

#include "CoreMinimal.h"
#include "Changes/MeshReplacementChange.h"
#include "DynamicMesh/DynamicMesh3.h"
#include "HAL/CriticalSection.h"
#include "UObject/Object.h"

enum class EDynamicMeshChangeType : uint8
{
	GeneralEdit,
	MeshChange,
	MeshReplacementChange,
	MeshVertexChange,
	DeformationEdit,
	AttributeEdit
};

enum class EDynamicMeshAttributeChangeFlags : uint8
{
	Unknown = 0,
	MeshTopology = 1 << 0,
	VertexPositions = 1 << 1,
	NormalsTangents = 1 << 2,
	VertexColors = 1 << 3,
	UVs = 1 << 4,
	TriangleGroups = 1 << 5
};
ENUM_CLASS_FLAGS(EDynamicMeshAttributeChangeFlags);

/** What an edit told the mesh's listeners. */
struct FDynamicMeshChangeInfo
{
	EDynamicMeshChangeType Type = EDynamicMeshChangeType::GeneralEdit;
	EDynamicMeshAttributeChangeFlags Flags = EDynamicMeshAttributeChangeFlags::Unknown;
	bool bIsRevertChange = false;
};

UCLASS()
class GEOMETRYFRAMEWORK_API UDynamicMesh : public UObject, public IMeshReplacementCommandChangeTarget
{
	GENERATED_BODY()
	DECLARE_CLASS(UDynamicMesh, UObject, CLASS_None, CASTCLASS_None, TEXT("/Script/GeometryFramework"), GEOMETRYFRAMEWORK_API)

public:
	UDynamicMesh();
	explicit UDynamicMesh(const FObjectInitializer& ObjectInitializer);
	~UDynamicMesh() override;

	/** Empties the mesh (polygroups and attributes on, as a new mesh has them); listeners are told. */
	UDynamicMesh* Reset();
	bool IsEmpty() const { return Mesh->TriangleCount() == 0; }
	int32 GetTriangleCount() const { return Mesh->TriangleCount(); }

	/** Reads the mesh, held for the call. */
	void ProcessMesh(TFunctionRef<void(const UE::Geometry::FDynamicMesh3&)> ProcessFunc) const;
	/** Changes the mesh, held for the call; listeners are told afterwards unless deferred. */
	void EditMesh(TFunctionRef<void(UE::Geometry::FDynamicMesh3&)> EditFunc,
		EDynamicMeshChangeType ChangeType = EDynamicMeshChangeType::GeneralEdit,
		EDynamicMeshAttributeChangeFlags ChangeFlags = EDynamicMeshAttributeChangeFlags::Unknown,
		bool bDeferChangeEvents = false);
	void SetMesh(const UE::Geometry::FDynamicMesh3& MoveMesh);
	void SetMesh(UE::Geometry::FDynamicMesh3&& MoveMesh);

	/** Direct access, for code that already holds the mesh (the engine offers the same). */
	const UE::Geometry::FDynamicMesh3& GetMeshRef() const { return *Mesh; }
	UE::Geometry::FDynamicMesh3* GetMeshPtr() { return Mesh.Get(); }

	void ApplyChange(const FMeshReplacementChange* Change, bool bRevert) override;

	/** After every edit and replacement. */
	TMulticastDelegate<void(UDynamicMesh*, const FDynamicMeshChangeInfo&)> MeshChangedEvent;
	/** After an edit whose events were deferred, or when asked. */
	TMulticastDelegate<void(UDynamicMesh*)> MeshModifiedBPEvent;

	/** Tells listeners about a change made with deferred events. */
	void BroadcastChange(const FDynamicMeshChangeInfo& Info);

private:
	void InitializeNewMesh();

	TUniquePtr<UE::Geometry::FDynamicMesh3> Mesh;
	mutable FCriticalSection MeshLock;
};
