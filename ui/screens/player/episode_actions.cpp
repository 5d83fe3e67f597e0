#include "ui/screens/player/episode_actions.h"

#include "ui/main_frame.h"

namespace quillet::ui {

void run_episode_action(main_frame& frame, episode_action, const episode&) { frame.tell_not_available(); }

void run_player_command(main_frame&, player_command) {}

}  // namespace quillet::ui
