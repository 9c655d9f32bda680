#include "analysis/session.h"

namespace lumivo {

AnalysisSession& ProgramSession() {
  // Constructed on first use and destroyed at exit, after the last window is gone.
  static AnalysisSession session;
  return session;
}

}  // namespace lumivo
