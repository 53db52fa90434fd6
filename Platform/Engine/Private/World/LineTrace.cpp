// Line traces against what is placed: simple shapes of body setups and boxes, or mesh triangles.
#include "Components/BoxComponent.h"
#include "Components/StaticMeshComponent.h"
#include "Engine/Level.h"
#include "Engine/StaticMesh.h"
#include "Engine/World.h"
#include "Materials/MaterialInterface.h"
#include "StaticMesh/StaticMeshBuild.h"
#include "StaticMeshResources.h"
#include "PhysicalMaterials/PhysicalMaterial.h"
#include "PhysicsEngine/BodySetup.h"
#include "Templates/Casts.h"

namespace
{
	/** The nearest crossing of a local-space segment: its fraction, normal and face. */
	struct FLocalHit
	{
		// 2.0 lies past the segment's end and means no hit so far; the fractions that count run
		// from 0 to 1, so callers test Time against 1.0.
		double Time = 2.0;
		FVector Normal = FVector::ZeroVector;
		// Stays INDEX_NONE for simple shapes. TraceComponent relies on this to tell a triangle hit
		// from a shape hit.
		int32 FaceIndex = INDEX_NONE;

		// Keeps the nearest crossing whatever order shapes are tried in. Fractions off the segment
		// are dropped here, so the tracers may offer a negative or too large one. On a tie the
		// earlier offer stays: after 0.6, 0.3 and 0.3 the second one is held.
		void Offer(double InTime, const FVector& InNormal, int32 InFace = INDEX_NONE)
		{
			if (InTime < 0.0 || InTime > 1.0 || InTime >= Time) { return; }
			Time = InTime;
			Normal = InNormal;
			FaceIndex = InFace;
		}
	};

	/** Slab test of an axis-aligned box (centre 0, half sizes Extent) in the box's own frame. */
	void TraceBoxLocal(const FVector& Start, const FVector& End, const FVector& Extent, const FTransform& ElemToLocal, FLocalHit& Hit)
	{
		// The element transform carries rotation and centre only, so fractions along the segment
		// are the same in both frames.
		const FVector S = ElemToLocal.InverseTransformPositionNoScale(Start);
		const FVector E = ElemToLocal.InverseTransformPositionNoScale(End);
		const FVector D = E - S;
		double Enter = 0.0, Exit = 1.0;
		FVector EnterNormal = FVector::ZeroVector;
		for (int32 Axis = 0; Axis < 3; ++Axis)
		{
			// A trace parallel to this pair of faces would divide by almost zero below. It either
			// runs between them all the way or misses the box.
			if (FMath::Abs(D[Axis]) < UE_SMALL_NUMBER)
			{
				if (S[Axis] < -Extent[Axis] || S[Axis] > Extent[Axis]) { return; }
				continue;
			}
			// Fractions at which the trace meets the two planes. With S = -10, D = 20 and Extent =
			// 5 they are 0.25 and 0.75, and the normal points to the negative side.
			double T0 = (-Extent[Axis] - S[Axis]) / D[Axis];
			double T1 = (Extent[Axis] - S[Axis]) / D[Axis];
			// The face entered is the one the trace runs against, also for a box flat along this axis.
			const double Sign = D[Axis] < 0.0 ? 1.0 : -1.0;
			if (T0 > T1) { Swap(T0, T1); }
			if (T0 > Enter)
			{
				Enter = T0;
				EnterNormal = FVector::ZeroVector;
				EnterNormal[Axis] = Sign;
			}
			Exit = FMath::Min(Exit, T1);
			// The spans of all axes must overlap: 0.25 to 0.75 on X and 0.8 to 0.9 on Y is a miss.
			// Since Exit starts at 1, a box beyond the end fails here too.
			if (Enter > Exit) { return; }
		}
		// A start inside the box is an initial overlap: a hit at 0 facing back along the trace.
		if (EnterNormal.IsZero()) { EnterNormal = -D.GetSafeNormal(); }
		Hit.Offer(Enter, ElemToLocal.TransformVectorNoScale(EnterNormal));
	}

	// Solves A*T*T + 2*B*T + C = 0 for the smaller root, with the factor 2 cancelled out. From
	// (-10,0,0) to (10,0,0) against radius 5 at the origin: A = 400, B = -200, C = 75,
	// discriminant 10000, T = (200 - 100) / 400 = 0.25.
	void TraceSphereLocal(const FVector& Start, const FVector& End, const FVector& Center, double Radius, FLocalHit& Hit)
	{
		const FVector D = End - Start;
		const FVector M = Start - Center;
		const double A = D | D;
		const double B = M | D;
		const double C = (M | M) - Radius * Radius;
		// C is zero or less when the start is in or on the sphere. This is asked before the length
		// check, so a segment of no length can still report an overlap.
		if (C <= 0.0)
		{
			Hit.Offer(0.0, -D.GetSafeNormal());
			return;
		}
		if (A < UE_SMALL_NUMBER) { return; }
		const double Discriminant = B * B - A * C;
		if (Discriminant < 0.0) { return; }
		const double T = (-B - FMath::Sqrt(Discriminant)) / A;
		// T is negative when the sphere lies behind the start, and Offer then refuses it.
		Hit.Offer(T, (Start + D * T - Center).GetSafeNormal());
	}

	void TraceCapsuleLocal(const FVector& Start, const FVector& End, const FKSphylElem& Capsule, FLocalHit& Hit)
	{
		const FTransform ElemToLocal(Capsule.Rotation, Capsule.Center);
		const FVector S = ElemToLocal.InverseTransformPositionNoScale(Start);
		const FVector E = ElemToLocal.InverseTransformPositionNoScale(End);
		// Length is the distance between the cap centres, not the full height: Length 100 with
		// Radius 20 spans 140 along Z.
		const double HalfLength = Capsule.Length * 0.5;
		// Caps and side compete in the capsule's own frame, and only the winner's normal is turned
		// back for the caller's Hit.
		FLocalHit Local;
		TraceSphereLocal(S, E, FVector(0, 0, HalfLength), Capsule.Radius, Local);
		TraceSphereLocal(S, E, FVector(0, 0, -HalfLength), Capsule.Radius, Local);
		// The side: an infinite cylinder along Z, kept where it lies between the caps.
		const FVector D = E - S;
		const double A = D.X * D.X + D.Y * D.Y;
		// A trace running along Z cannot cross the side from outside, so the cap spheres alone
		// decide.
		if (A > UE_SMALL_NUMBER)
		{
			const double B = S.X * D.X + S.Y * D.Y;
			const double C = S.X * S.X + S.Y * S.Y - Capsule.Radius * Capsule.Radius;
			const double Discriminant = B * B - A * C;
			if (Discriminant >= 0.0)
			{
				const double T = (-B - FMath::Sqrt(Discriminant)) / A;
				const FVector P = S + D * T;
				if (FMath::Abs(P.Z) <= HalfLength) { Local.Offer(T, FVector(P.X, P.Y, 0).GetSafeNormal()); }
			}
		}
		if (Local.Time <= 1.0) { Hit.Offer(Local.Time, ElemToLocal.TransformVectorNoScale(Local.Normal)); }
	}

	void TraceConvexLocal(const FVector& Start, const FVector& End, const FKConvexElem& Convex, FLocalHit& Hit)
	{
		// Without stored hull indices the hull is computed from the vertices on each call.
		const TArray<int32> Indices = Convex.IndexData.Num() >= 3 ? Convex.IndexData : UE::PhysicsEngine::ComputeConvexHull(Convex.VertexData);
		if (Indices.Num() < 3) { return; }
		const FVector S = Convex.Transform.InverseTransformPosition(Start);
		const FVector E = Convex.Transform.InverseTransformPosition(End);
		const FVector D = E - S;
		// The convex is treated as the overlap of the half-spaces behind its faces. The trace is
		// inside from the latest entry to the earliest exit, as in the box test.
		double Enter = 0.0, Exit = 1.0;
		FVector EnterNormal = FVector::ZeroVector;
		for (int32 Index = 0; Index + 2 < Indices.Num(); Index += 3)
		{
			// One index outside the vertex array gives up the whole element, with no hit offered.
			if (!Convex.VertexData.IsValidIndex(Indices[Index]) || !Convex.VertexData.IsValidIndex(Indices[Index + 1]) || !Convex.VertexData.IsValidIndex(Indices[Index + 2])) { return; }
			const FVector A = Convex.VertexData[Indices[Index]];
			// Hull triangles face outwards in the engine's winding: (C - A) x (B - A).
			const FVector N = ((Convex.VertexData[Indices[Index + 2]] - A) ^ (Convex.VertexData[Indices[Index + 1]] - A)).GetSafeNormal();
			// A triangle without area has no plane to clip against.
			if (N.IsZero()) { continue; }
			// Distance is positive when the start is in front of the face; Along is negative when
			// the trace runs towards its inside. Distance 30 with Along -120 gives an entry at T =
			// 0.25.
			const double Distance = (S - A) | N;
			const double Along = D | N;
			if (FMath::Abs(Along) < UE_SMALL_NUMBER)
			{
				// Parallel to this face and in front of it: the trace can never get behind it, so
				// the convex is missed.
				if (Distance > 0.0) { return; }
				continue;
			}
			const double T = -Distance / Along;
			if (Along < 0.0)
			{
				if (T > Enter)
				{
					Enter = T;
					EnterNormal = N;
				}
			}
			else { Exit = FMath::Min(Exit, T); }
			if (Enter > Exit) { return; }
		}
		// No face was entered after the start, so the trace began inside and gets the same
		// backward normal as in the box test.
		if (EnterNormal.IsZero()) { EnterNormal = -D.GetSafeNormal(); }
		Hit.Offer(Enter, Convex.Transform.TransformVector(EnterNormal).GetSafeNormal());
	}

	void TraceShapesLocal(const FVector& Start, const FVector& End, const FKAggregateGeom& Geom, FLocalHit& Hit)
	{
		// Box elements store full sizes, while the slab test takes half sizes. All shapes offer
		// into the same Hit, so the nearest of the whole body remains.
		for (const FKBoxElem& Box : Geom.BoxElems) { TraceBoxLocal(Start, End, FVector(Box.X, Box.Y, Box.Z) * 0.5, FTransform(Box.Rotation, Box.Center), Hit); }
		for (const FKSphereElem& Sphere : Geom.SphereElems) { TraceSphereLocal(Start, End, Sphere.Center, Sphere.Radius, Hit); }
		for (const FKSphylElem& Capsule : Geom.SphylElems) { TraceCapsuleLocal(Start, End, Capsule, Hit); }
		for (const FKConvexElem& Convex : Geom.ConvexElems) { TraceConvexLocal(Start, End, Convex, Hit); }
	}

	/** Triangles of the colliding sections, either side; faces are numbered over those sections only. */
	void TraceTrianglesLocal(const FVector& Start, const FVector& End, const FStaticMeshLODResources& Resources, FLocalHit& Hit)
	{
		const double Length = (End - Start).Size();
		// The hit fraction below is divided by Length.
		if (Length < UE_SMALL_NUMBER) { return; }
		// TraceComponent passes this number to GetMaterialFromCollisionFaceIndex, so both must
		// count alike. With sections of 10, 4 and 6 triangles and the second not colliding, the
		// third one starts at face 10, not 14.
		int32 Face = 0;
		for (const FStaticMeshSection& Section : Resources.Sections)
		{
			if (!Section.bEnableCollision) { continue; }
			for (uint32 Triangle = 0; Triangle < Section.NumTriangles; ++Triangle, ++Face)
			{
				const uint32 First = Section.FirstIndex + Triangle * 3;
				const FVector A(Resources.Positions[Resources.Indices[First]]);
				const FVector B(Resources.Positions[Resources.Indices[First + 1]]);
				const FVector C(Resources.Positions[Resources.Indices[First + 2]]);
				FVector Point, Normal;
				if (!FMath::SegmentTriangleIntersection(Start, End, A, B, C, Point, Normal)) { continue; }
				// The normal faces the trace's start, whichever way the triangle winds.
				if ((Normal | (End - Start)) > 0.0) { Normal = -Normal; }
				Hit.Offer((Point - Start).Size() / Length, Normal, Face);
			}
		}
	}

	// The component's answer to the channel and the query's answer to the component's object type
	// are both asked, and the weaker one counts. Block against overlap gives overlap, which does
	// not stop a trace.
	bool BlocksTrace(const UPrimitiveComponent& Component, ECollisionChannel Channel, const FCollisionResponseParams& ResponseParam)
	{
		if (!Component.IsRegistered() || !Component.IsQueryCollisionEnabled()) { return false; }
		const ECollisionResponse ComponentAnswer = Component.GetCollisionResponseToChannel(Channel);
		const ECollisionResponse QueryAnswer = ResponseParam.CollisionResponse.GetResponse(Component.GetCollisionObjectType());
		return FMath::Min(ComponentAnswer, QueryAnswer) == ECR_Block;
	}

	/** The component's nearest hit in its local space, or false. */
	bool TraceComponent(UPrimitiveComponent& Component, const FVector& Start, const FVector& End, const FCollisionQueryParams& Params, FHitResult& OutHit)
	{
		const FTransform ToWorld = Component.GetComponentTransform();
		// The segment goes into local space with the component's scale taken out. Such a transform
		// keeps fractions along a line, so Local.Time is also valid between the world-space Start
		// and End.
		const FVector LocalStart = ToWorld.InverseTransformPosition(Start);
		const FVector LocalEnd = ToWorld.InverseTransformPosition(End);
		FLocalHit Local;
		// The physical material is looked for in order: this override, the face's material, then
		// the body setup.
		UPhysicalMaterial* Material = Component.BodyInstance.PhysMaterialOverride;
		if (UStaticMeshComponent* MeshComponent = Cast<UStaticMeshComponent>(&Component))
		{
			UStaticMesh* Mesh = MeshComponent->GetStaticMesh();
			if (!Mesh) { return false; }
			UBodySetup* Setup = Mesh->GetBodySetup();
			const ECollisionTraceFlag Flag = Setup ? Setup->GetCollisionTraceFlag() : CTF_UseDefault;
			// The body setup's flag outranks the query: complex-as-simple uses triangles even for
			// a simple trace, simple-as-complex uses shapes even for a complex one. Without a body
			// setup the query alone decides, and a simple trace then finds nothing.
			const bool bComplex = Flag == CTF_UseComplexAsSimple || (Params.bTraceComplex && Flag != CTF_UseSimpleAsComplex);
			if (bComplex)
			{
				if (const FStaticMeshLODResources* Resources = UE::Engine::Private::CollisionLODResources(*Mesh)) { TraceTrianglesLocal(LocalStart, LocalEnd, *Resources, Local); }
			}
			else if (Setup) { TraceShapesLocal(LocalStart, LocalEnd, Setup->AggGeom, Local); }
			// A triangle answers with the physical material of the look its section shows.
			if (!Material && Local.FaceIndex != INDEX_NONE)
			{
				int32 Section = INDEX_NONE;
				if (const UMaterialInterface* FaceMaterial = MeshComponent->GetMaterialFromCollisionFaceIndex(Local.FaceIndex, Section)) { Material = FaceMaterial->GetPhysicalMaterial(); }
			}
			if (!Material && Setup) { Material = Setup->GetPhysMaterial(); }
		}
		else if (const UBoxComponent* Box = Cast<UBoxComponent>(&Component))
		{
			// The unscaled extent fits because the segment has already had the scale removed; a
			// scaled one would count it twice.
			TraceBoxLocal(LocalStart, LocalEnd, Box->GetUnscaledBoxExtent(), FTransform::Identity, Local);
		}
		// Also the way out for other component types, for which nothing was tested and Time is
		// still 2.0.
		if (Local.Time > 1.0) { return false; }

		OutHit = FHitResult(Start, End);
		OutHit.bBlockingHit = true;
		// A triangle touched at fraction 0 is contact with a surface, not a start inside a volume,
		// so only simple shapes set this.
		OutHit.bStartPenetrating = Local.Time <= 0.0 && Local.FaceIndex == INDEX_NONE;
		OutHit.Time = (float)Local.Time;
		OutHit.Location = OutHit.ImpactPoint = Start + (End - Start) * Local.Time;
		OutHit.Distance = (float)((OutHit.Location - Start).Size());
		// Normals go to the world by the inverse transpose, right under non-uniform and mirroring scale.
		const FVector WorldNormal = ToWorld.GetRotation().RotateVector(Local.Normal * FTransform::GetSafeScaleReciprocal(ToWorld.GetScale3D())).GetSafeNormal();
		OutHit.Normal = OutHit.ImpactNormal = WorldNormal;
		OutHit.FaceIndex = Params.bReturnFaceIndex ? Local.FaceIndex : INDEX_NONE;
		OutHit.Component = &Component;
		OutHit.HitActor = Component.GetOwner();
		if (Params.bReturnPhysicalMaterial) { OutHit.PhysMaterial = Material; }
		return true;
	}
}

// Reports at most one hit, the nearest blocking one; overlaps are not collected. It tests each
// eligible component in turn, so the cost grows with the number of components in the world.
bool UWorld::LineTraceMultiByChannel(TArray<FHitResult>& OutHits, const FVector& Start, const FVector& End, ECollisionChannel TraceChannel,
	const FCollisionQueryParams& Params, const FCollisionResponseParams& ResponseParam) const
{
	OutHits.Reset();
	FHitResult Nearest;
	bool bFound = false;
	for (const ULevel* Level : GetLevels())
	{
		for (AActor* Actor : Level->Actors)
		{
			if (!IsValid(Actor) || Actor->IsPendingKillPending() || Params.IsIgnored(Actor)) { continue; }
			for (UActorComponent* Component : Actor->GetComponents())
			{
				UPrimitiveComponent* Primitive = Cast<UPrimitiveComponent>(Component);
				if (!Primitive || Params.IsIgnored(Primitive) || !BlocksTrace(*Primitive, TraceChannel, ResponseParam)) { continue; }
				FHitResult Hit;
				// On equal times the component visited first stays. bFound lets the first hit in
				// whatever time a default FHitResult holds.
				if (TraceComponent(*Primitive, Start, End, Params, Hit) && (!bFound || Hit.Time < Nearest.Time))
				{
					Nearest = Hit;
					bFound = true;
				}
			}
		}
	}
	if (bFound) { OutHits.Add(Nearest); }
	return bFound;
}

bool UWorld::LineTraceSingleByChannel(FHitResult& OutHit, const FVector& Start, const FVector& End, ECollisionChannel TraceChannel,
	const FCollisionQueryParams& Params, const FCollisionResponseParams& ResponseParam) const
{
	TArray<FHitResult> Hits;
	// Filled in before the trace, so that after a miss the caller reads the segment's ends and a
	// Time of 1.
	OutHit = FHitResult(Start, End);
	OutHit.Time = 1.0f;
	if (!LineTraceMultiByChannel(Hits, Start, End, TraceChannel, Params, ResponseParam)) { return false; }
	OutHit = Hits[0];
	return true;
}

bool UWorld::LineTraceTestByChannel(const FVector& Start, const FVector& End, ECollisionChannel TraceChannel, const FCollisionQueryParams& Params,
	const FCollisionResponseParams& ResponseParam) const
{
	FHitResult Ignored;
	return LineTraceSingleByChannel(Ignored, Start, End, TraceChannel, Params, ResponseParam);
}
