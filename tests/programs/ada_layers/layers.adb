procedure Layers is
   type Kind is (Empty, Plain, Nested);
   type Item (Form : Kind := Empty; Depth : Natural := 0) is record
      case Form is
         when Empty =>
            null;
         when Plain =>
            Value : Integer;
         when Nested =>
            case Depth is
               when 0 =>
                  Flat : Character;
               when others =>
                  Inner : Integer;
                  Mark : Character;
            end case;
      end case;
   end record;
   Thing : Item;
   pragma Volatile (Thing);
begin
   Thing := (Form => Plain, Depth => 0, Value => 4);
   Thing := (Form => Nested, Depth => 0, Flat => 'f');
   Thing := (Form => Nested, Depth => 2, Inner => 9, Mark => 'm');
   Thing := (Form => Empty, Depth => 1);
end Layers;
