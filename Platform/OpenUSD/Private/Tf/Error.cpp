/*
 * Collects posted errors in one list per thread, and marks on that thread read the part added
 * since they were set. A mark stores only a start index, so marks can nest over the same list, and
 * an error posted while no mark is alive is dropped. The last mark to go empties the list, so a
 * mark must be destroyed on the thread that made it.
 */
#include "pxr/base/tf/errorMark.h"

PXR_NAMESPACE_OPEN_SCOPE

namespace
{
	struct FThreadErrors
	{
		std::vector<TfError> Errors;
		int ActiveMarks = 0;
	};

	FThreadErrors& ThreadErrors()
	{
		thread_local FThreadErrors Errors;
		return Errors;
	}
}

void TfPostError(std::string Commentary)
{
	FThreadErrors& Errors = ThreadErrors();
	if (Errors.ActiveMarks > 0)
	{
		Errors.Errors.emplace_back(std::move(Commentary));
	}
}

TfErrorMark::TfErrorMark()
{
	FThreadErrors& Errors = ThreadErrors();
	++Errors.ActiveMarks;
	Start = Errors.Errors.size();
}

TfErrorMark::~TfErrorMark()
{
	FThreadErrors& Errors = ThreadErrors();
	if (--Errors.ActiveMarks == 0)
	{
		Errors.Errors.clear();
	}
}

void TfErrorMark::SetMark()
{
	Start = ThreadErrors().Errors.size();
}

bool TfErrorMark::IsClean() const
{
	return ThreadErrors().Errors.size() <= Start;
}

bool TfErrorMark::Clear()
{
	std::vector<TfError>& Errors = ThreadErrors().Errors;
	const bool bHadErrors = Errors.size() > Start;
	if (bHadErrors)
	{
		Errors.erase(Errors.begin() + std::ptrdiff_t(Start), Errors.end());
	}
	return bHadErrors;
}

TfErrorMark::const_iterator TfErrorMark::begin() const
{
	const std::vector<TfError>& Errors = ThreadErrors().Errors;
	// Clear on an outer mark can shrink the list below this mark's Start, so the bound is checked
	// before the iterator is formed.
	return Start < Errors.size() ? Errors.begin() + std::ptrdiff_t(Start) : Errors.end();
}

TfErrorMark::const_iterator TfErrorMark::end() const
{
	return ThreadErrors().Errors.end();
}

std::string TfErrorMark::GetFirstCommentary() const
{
	return begin() == end() ? std::string() : begin()->GetCommentary();
}

std::string TfErrorMark::GetAllCommentary() const
{
	std::string Out;
	for (const TfError& Error : *this)
	{
		if (!Out.empty())
		{
			Out += '\n';
		}
		Out += Error.GetCommentary();
	}
	return Out;
}

PXR_NAMESPACE_CLOSE_SCOPE
