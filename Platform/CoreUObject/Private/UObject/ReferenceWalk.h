// Walks the stored references of an object through its property table: hard references (object
// properties, inside structs, arrays, sets and maps too) and soft ones (soft pointers and paths).
#pragma once

#include "CoreMinimal.h"
#include "UObject/SoftObjectPath.h"

class FObjectProperty;
class UObject;
class UPackage;
class UStruct;

namespace UE::CoreUObject::Private
{
	struct FReferenceVisitor
	{
		virtual ~FReferenceVisitor() = default;
		/** A hard reference; answer the object it should hold instead (the same one to keep it). */
		virtual UObject* VisitObject(UObject* Referenced) { return Referenced; }
		/** A soft reference; change the path in place to re-point it. */
		virtual void VisitSoftPath(FSoftObjectPath& Path) {}
	};

	/** Visits every reference of the value of the type; answers true when a visitor changed one. */
	bool VisitReferences(const UStruct* Struct, void* Container, FReferenceVisitor& Visitor);
	bool VisitObjectReferences(UObject* Object, FReferenceVisitor& Visitor);

	/** Gathers the other packages a package's objects refer to, one object at a time, so a long walk can be split into steps. */
	class FPackageDependencyWalk
	{
	public:
		explicit FPackageDependencyWalk(const UPackage* InPackage);
		/** The objects the walk visits, in its order. */
		const TArray<UObject*>& GetObjects() const { return Objects; }
		void Visit(UObject* Object);
		/** The packages found so far: by hard references and by soft ones (a package in both counts as hard). */
		void Finish(TArray<FName>& OutHard, TArray<FName>& OutSoft) const;

	private:
		const UPackage* Package = nullptr;
		FString PackageName;
		TArray<UObject*> Objects;
		TArray<FName> Hard;
		TArray<FString> Soft;
	};
}
