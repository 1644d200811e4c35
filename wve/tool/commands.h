/* wve: the entries of its commands, which main dispatches to. */
#ifndef WVE_COMMANDS_H
#define WVE_COMMANDS_H


namespace wvetool {

int cmdInfo(int argc, char **argv);
int cmdDecode(int argc, char **argv);
int cmdConvert(int argc, char **argv);
int cmdCheck(int argc, char **argv);
int cmdSet(int argc, char **argv);
int cmdReport(int argc, char **argv);

}  // namespace wvetool

#endif
