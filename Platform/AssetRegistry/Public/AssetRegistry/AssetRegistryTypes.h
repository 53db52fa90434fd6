// The kinds of package dependencies a registry query asks about.
#pragma once

#include "CoreMinimal.h"

namespace UE::AssetRegistry
{
	enum class EDependencyCategory : uint8
	{
		None = 0x0,
		Package = 0x1,
		Manage = 0x2,
		SearchableName = 0x4,
		All = Package | Manage | SearchableName,
	};
	ENUM_CLASS_FLAGS(EDependencyCategory)

	enum class EDependencyQuery : uint32
	{
		NoRequirements = 0x0,
		/** Only references that load the other package with this one. */
		Hard = 0x1,
		/** Only soft references. */
		Soft = 0x2,
		Game = 0x4,
		EditorOnly = 0x8,
	};
	ENUM_CLASS_FLAGS(EDependencyQuery)

	struct FDependencyQuery
	{
		FDependencyQuery() = default;
		FDependencyQuery(EDependencyQuery InFlags) : Flags(InFlags) {}
		EDependencyQuery Flags = EDependencyQuery::NoRequirements;
	};
}
