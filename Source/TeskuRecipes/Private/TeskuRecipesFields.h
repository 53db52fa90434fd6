// The recipes' stored fields: editable in the details view under a "Tesku" category (or a
// subcategory), read-only to Blueprints unless a record is writable field by field.
#pragma once

#include "CoreMinimal.h"
#include "UObject/PropertyTable.h"

inline constexpr EPropertyFlags TeskuRecipesEditable = CPF_Edit | CPF_BlueprintVisible | CPF_BlueprintReadOnly;
inline constexpr EPropertyFlags TeskuRecipesReadWrite = CPF_Edit | CPF_BlueprintVisible;

template <typename TBuilder, typename TMember>
UE::CoreUObject::FPropertyBuilder TeskuRecipesField(TBuilder& Builder, const TCHAR* Name, TMember Member, const TCHAR* Category = TEXT("Tesku"),
	EPropertyFlags Flags = TeskuRecipesEditable)
{
	return Builder.Property(Name, Member, Flags).Meta(TEXT("Category"), Category);
}
