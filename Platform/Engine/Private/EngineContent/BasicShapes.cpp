// The basic shapes in /Engine/BasicShapes: a cube, sphere, cylinder, cone (100 cm across, centred on
// their origin) and a 100 cm plane facing +Z, each a built static mesh with the basic shape material
// and simple collision.
#include "Engine/EngineContent.h"

#include "Engine/StaticMesh.h"
#include "Materials/MaterialInterface.h"
#include "MeshDescription.h"
#include "PhysicsEngine/BodySetup.h"
#include "PhysicsEngine/BoxElem.h"
#include "PhysicsEngine/ConvexElem.h"
#include "PhysicsEngine/SphereElem.h"
#include "StaticMeshAttributes.h"
#include "UObject/BuiltInPackages.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"

namespace Tesku::Private::BasicShapes
{
	// Serves as the radius of the round shapes and as half the height or edge length, which gives
	// the 100 cm size.
	constexpr float Radius = 50.0f;
	constexpr int32 Segments = 24;
	constexpr int32 Rings = 12;
	const TCHAR* const SlotName = TEXT("BasicShapeMaterial");

	/** Adds triangles and quads to one polygon group, each corner with its own normal and UV. */
	class FShapeBuilder
	{
	public:
		explicit FShapeBuilder(FMeshDescription& InMesh) : Mesh(InMesh), Attributes(InMesh)
		{
			// The attributes must be registered before the slot name, positions, normals or UVs
			// can be set through them.
			Attributes.Register();
			Group = Mesh.CreatePolygonGroup();
			// BuildShape gives its material the same slot name, which ties this polygon group to
			// that material.
			Attributes.GetPolygonGroupMaterialSlotNames()[Group] = FName(SlotName);
		}

		struct FCorner
		{
			FVector3f Position;
			FVector3f Normal;
			FVector2f UV;
		};

		/** A face whose corners are put in the engine's winding for its outward direction. */
		void AddFace(TArray<FCorner> Corners, const FVector3f& Outward)
		{
			if (Corners.Num() < 3) { return; }
			// The engine's front face has (C - A) x (B - A) pointing out.
			const FVector3f A = Corners[0].Position;
			// Only the first three corners are measured, so a face has to be flat and convex and
			// those three must not lie on one line.
			const FVector3f Winding = FVector3f::CrossProduct(Corners[2].Position - A, Corners[1].Position - A);
			// For the plane, (100, 100, 0) x (100, 0, 0) has a Z of -10000 against an upward
			// direction, so its corners are reversed.
			if (FVector3f::DotProduct(Winding, Outward) < 0.0f)
			{
				// The first corner stays and the rest are reversed: A B C D becomes A D C B. Whole
				// corners are swapped, so each keeps its normal and UV.
				for (int32 Low = 1, High = Corners.Num() - 1; Low < High; ++Low, --High) { Swap(Corners[Low], Corners[High]); }
			}
			TArray<FVertexInstanceID> Instances;
			for (const FCorner& Corner : Corners)
			{
				const FVertexID Vertex = FindOrAddVertex(Corner.Position);
				// Each corner gets its own instance even where the vertex is shared, so hard edges
				// keep separate normals: the cube has 8 vertices but 24 instances.
				const FVertexInstanceID Instance = Mesh.CreateVertexInstance(Vertex);
				Attributes.GetVertexInstanceNormals()[Instance] = Corner.Normal;
				Attributes.GetVertexInstanceUVs()[Instance] = Corner.UV;
				Instances.Add(Instance);
			}
			Mesh.CreatePolygon(Group, Instances);
		}

	private:
		/** Corners at one place share a vertex, so the surface is closed. */
		FVertexID FindOrAddVertex(const FVector3f& Position)
		{
			for (const TPair<FVector3f, FVertexID>& Known : Vertices)
			{
				// The tolerance lets corners that differ only by float rounding meet in one
				// vertex.
				if (Known.Key.Equals(Position, 0.001f)) { return Known.Value; }
			}
			const FVertexID Vertex = Mesh.CreateVertex();
			Attributes.GetVertexPositions()[Vertex] = Position;
			Vertices.Add(TPair<FVector3f, FVertexID>(Position, Vertex));
			return Vertex;
		}

		FMeshDescription& Mesh;
		FStaticMeshAttributes Attributes;
		FPolygonGroupID Group;
		TArray<TPair<FVector3f, FVertexID>> Vertices;
	};

	using FCorner = FShapeBuilder::FCorner;

	FVector3f Around(int32 Segment, float InRadius, float Z)
	{
		// A segment spans 15 degrees. The modulo puts segment 24 at exactly the angle of segment
		// 0, so the last face closes onto the first.
		const float Angle = 2.0f * UE_PI * (float)(Segment % Segments) / (float)Segments;
		return FVector3f(InRadius * FMath::Cos(Angle), InRadius * FMath::Sin(Angle), Z);
	}

	void BuildCube(FShapeBuilder& Builder)
	{
		const FVector3f Axes[3] = {FVector3f(1, 0, 0), FVector3f(0, 1, 0), FVector3f(0, 0, 1)};
		for (int32 Axis = 0; Axis < 3; ++Axis)
		{
			for (const float Sign : {1.0f, -1.0f})
			{
				const FVector3f Normal = Axes[Axis] * Sign;
				// The two axes after the normal's span the face: for Z they are X and Y.
				const FVector3f U = Axes[(Axis + 1) % 3] * Radius;
				const FVector3f V = Axes[(Axis + 2) % 3] * Radius;
				const FVector3f Centre = Normal * Radius;
				// The corner order is the same for both signs, so it suits only one of the two
				// opposite faces; AddFace reverses the positive one.
				Builder.AddFace({{Centre - U - V, Normal, FVector2f(0, 0)}, {Centre + U - V, Normal, FVector2f(1, 0)}, {Centre + U + V, Normal, FVector2f(1, 1)},
					{Centre - U + V, Normal, FVector2f(0, 1)}}, Normal);
			}
		}
	}

	void BuildPlane(FShapeBuilder& Builder)
	{
		const FVector3f Up(0, 0, 1);
		Builder.AddFace({{FVector3f(-Radius, -Radius, 0), Up, FVector2f(0, 0)}, {FVector3f(Radius, -Radius, 0), Up, FVector2f(1, 0)},
			{FVector3f(Radius, Radius, 0), Up, FVector2f(1, 1)}, {FVector3f(-Radius, Radius, 0), Up, FVector2f(0, 1)}}, Up);
	}

	void BuildSphere(FShapeBuilder& Builder)
	{
		auto Point = [](int32 Segment, int32 Ring) {
			// Ring 0 is the top pole and ring 12 the bottom one, 15 degrees apart from ring to
			// ring.
			const float Polar = UE_PI * (float)Ring / (float)Rings;
			const float RingRadius = Radius * FMath::Sin(Polar);
			// The poles are fixed points whatever the segment, so the triangles around a pole meet
			// in one vertex without relying on the sine of a rounded pi.
			return Ring == 0 ? FVector3f(0, 0, Radius) : (Ring == Rings ? FVector3f(0, 0, -Radius) : Around(Segment, RingRadius, Radius * FMath::Cos(Polar)));
		};
		for (int32 Ring = 0; Ring < Rings; ++Ring)
		{
			for (int32 Segment = 0; Segment < Segments; ++Segment)
			{
				const FVector2f UV0((float)Segment / Segments, (float)Ring / Rings);
				// Segment + 1 is not wrapped here, unlike in Around, so the last strip runs from U
				// 23/24 to 1 instead of back to 0.
				const FVector2f UV1((float)(Segment + 1) / Segments, (float)(Ring + 1) / Rings);
				const FVector3f P00 = Point(Segment, Ring), P10 = Point(Segment + 1, Ring), P01 = Point(Segment, Ring + 1), P11 = Point(Segment + 1, Ring + 1);
				// The sphere is centred on the origin, so the sum of the corner positions points
				// outward; for the same reason a corner's normal is its own direction.
				const FVector3f Outward = (P00 + P10 + P01 + P11).GetSafeNormal();
				auto C = [](const FVector3f& P, const FVector2f& UV) { return FCorner{P, P.GetSafeNormal(), UV}; };
				// At a pole two corners of the quad fall together, so a triangle is made instead:
				// the top ring leaves out P10 and the bottom ring P11.
				if (Ring == 0) { Builder.AddFace({C(P00, UV0), C(P01, FVector2f(UV0.X, UV1.Y)), C(P11, UV1)}, Outward); }
				else if (Ring == Rings - 1) { Builder.AddFace({C(P00, UV0), C(P10, FVector2f(UV1.X, UV0.Y)), C(P01, FVector2f(UV0.X, UV1.Y))}, Outward); }
				else { Builder.AddFace({C(P00, UV0), C(P10, FVector2f(UV1.X, UV0.Y)), C(P11, UV1), C(P01, FVector2f(UV0.X, UV1.Y))}, Outward); }
			}
		}
	}

	void AddCap(FShapeBuilder& Builder, float Z, const FVector3f& Normal)
	{
		TArray<FCorner> Corners;
		for (int32 Segment = 0; Segment < Segments; ++Segment)
		{
			const FVector3f P = Around(Segment, Radius, Z);
			// Maps -50 to 50 onto 0 to 1, so the cap shows a round cut-out of the texture: X = 50
			// gives U = 1.
			Corners.Add({P, Normal, FVector2f(P.X / (2 * Radius) + 0.5f, P.Y / (2 * Radius) + 0.5f)});
		}
		// The cap is a single polygon of 24 corners; AddFace turns it to suit Normal, so top and
		// bottom can use the same corner order.
		Builder.AddFace(Corners, Normal);
	}

	void BuildCylinder(FShapeBuilder& Builder)
	{
		for (int32 Segment = 0; Segment < Segments; ++Segment)
		{
			const FVector3f B0 = Around(Segment, Radius, -Radius), B1 = Around(Segment + 1, Radius, -Radius);
			const FVector3f T0 = Around(Segment, Radius, Radius), T1 = Around(Segment + 1, Radius, Radius);
			// Dividing by the radius gives unit normals straight out from the axis. Neighbouring
			// sides share them and look smooth, while the caps bring their own and keep the rim
			// sharp.
			const FVector3f N0(B0.X / Radius, B0.Y / Radius, 0), N1(B1.X / Radius, B1.Y / Radius, 0);
			const float U0 = (float)Segment / Segments, U1 = (float)(Segment + 1) / Segments;
			Builder.AddFace({{B0, N0, FVector2f(U0, 1)}, {B1, N1, FVector2f(U1, 1)}, {T1, N1, FVector2f(U1, 0)}, {T0, N0, FVector2f(U0, 0)}}, (N0 + N1).GetSafeNormal());
		}
		AddCap(Builder, Radius, FVector3f(0, 0, 1));
		AddCap(Builder, -Radius, FVector3f(0, 0, -1));
	}

	void BuildCone(FShapeBuilder& Builder)
	{
		const FVector3f Apex(0, 0, Radius);
		// The side's slope: its normals lean up by the cone's half angle (radius 50 over height 100).
		const float Lean = Radius / (2 * Radius);
		for (int32 Segment = 0; Segment < Segments; ++Segment)
		{
			const FVector3f B0 = Around(Segment, Radius, -Radius), B1 = Around(Segment + 1, Radius, -Radius);
			const FVector3f N0 = FVector3f(B0.X / Radius, B0.Y / Radius, Lean).GetSafeNormal();
			const FVector3f N1 = FVector3f(B1.X / Radius, B1.Y / Radius, Lean).GetSafeNormal();
			const float U0 = (float)Segment / Segments, U1 = (float)(Segment + 1) / Segments;
			// The sides share the apex vertex, but each has its own normal there, midway between
			// its base normals, and a U midway too: 1/48 for the first segment.
			Builder.AddFace({{B0, N0, FVector2f(U0, 1)}, {B1, N1, FVector2f(U1, 1)}, {Apex, (N0 + N1).GetSafeNormal(), FVector2f((U0 + U1) * 0.5f, 0)}},
				(N0 + N1).GetSafeNormal());
		}
		AddCap(Builder, -Radius, FVector3f(0, 0, -1));
	}

	void AddConvexCollision(UBodySetup& BodySetup, const FMeshDescription& Mesh)
	{
		FKConvexElem Convex;
		const TVertexAttributesConstRef<FVector3f> Positions = FStaticMeshConstAttributes(Mesh).GetVertexPositions();
		// Shared vertices mean each position is listed once: 48 points for the cylinder, 25 for
		// the cone.
		for (const FVertexID Vertex : Mesh.Vertices().GetElementIDs()) { Convex.VertexData.Add(FVector(Positions[Vertex])); }
		// The hull's indices refer to VertexData, so the points must be complete before this call
		// and keep their order after it.
		Convex.IndexData = UE::PhysicsEngine::ComputeConvexHull(Convex.VertexData);
		Convex.UpdateElemBox();
		BodySetup.AggGeom.ConvexElems.Add(MoveTemp(Convex));
	}

	void BuildShape(UPackage& Package, const FString& Name)
	{
		// RF_Public lets other packages refer to the mesh, and RF_Standalone keeps it even while
		// nothing does.
		UStaticMesh* Mesh = NewObject<UStaticMesh>(&Package, FName(*Name), RF_Public | RF_Standalone);
		FMeshDescription* Description = Mesh->CreateMeshDescription(0);
		{
			FShapeBuilder Builder(*Description);
			// A name other than these four builds the plane.
			if (Name == TEXT("Cube")) { BuildCube(Builder); }
			else if (Name == TEXT("Sphere")) { BuildSphere(Builder); }
			else if (Name == TEXT("Cylinder")) { BuildCylinder(Builder); }
			else if (Name == TEXT("Cone")) { BuildCone(Builder); }
			else { BuildPlane(Builder); }
		}
		UMaterialInterface* Material = LoadObject<UMaterialInterface>(nullptr, UE::Engine::Content::BasicShapeMaterial);
		Mesh->GetStaticMaterials().Add(FStaticMaterial(Material, FName(SlotName), FName(SlotName)));
		// Collision shapes are added to the body setup, so it has to be made first.
		Mesh->CreateBodySetup();
		if (UBodySetup* BodySetup = Mesh->GetBodySetup())
		{
			// The box takes full edge lengths and the sphere a radius, hence 100 and 50. The
			// plane's box has no thickness, and the cylinder and cone use a hull of their own
			// vertices.
			if (Name == TEXT("Cube")) { BodySetup->AggGeom.BoxElems.Add(FKBoxElem(2 * Radius)); }
			else if (Name == TEXT("Sphere")) { BodySetup->AggGeom.SphereElems.Add(FKSphereElem(Radius)); }
			else if (Name == TEXT("Plane")) { BodySetup->AggGeom.BoxElems.Add(FKBoxElem(2 * Radius, 2 * Radius, 0.0f)); }
			else { AddConvexCollision(*BodySetup, *Description); }
		}
		// Comes after AddConvexCollision has read the description and before Build, which makes
		// the mesh's render data from it.
		Mesh->CommitMeshDescription(0);
		Mesh->Build(true);
	}

	struct FRegistration
	{
		FRegistration()
		{
			for (const TCHAR* Shape : UE::Engine::Content::BasicShapeNames)
			{
				const FString Name = Shape;
				// Name is captured by copy, so the callback can still run after this constructor
				// has returned.
				UE::CoreUObject::RegisterBuiltInPackage(FString(TEXT("/Engine/BasicShapes/")) + Name, [Name](UPackage& Package) { BuildShape(Package, Name); });
			}
		}
	};
	// Constructing this object during static initialization registers the packages, with no call
	// needed from elsewhere.
	const FRegistration Registration;
}

FString UE::Engine::Content::BasicShapePath(const TCHAR* ShapeName)
{
	// The mesh has the same name as its package, so Cube gives /Engine/BasicShapes/Cube.Cube.
	return FString::Printf(TEXT("/Engine/BasicShapes/%s.%s"), ShapeName, ShapeName);
}
