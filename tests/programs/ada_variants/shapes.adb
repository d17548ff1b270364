procedure Shapes is
   type Shape (Sides : Natural := 3) is record
      Name : Character;
      case Sides is
         when 0 =>
            Radius : Integer;
         when others =>
            Length : Integer;
      end case;
   end record;
   type Reading (Level : Integer := 0) is record
      case Level is
         when -5 .. -1 | 7 =>
            Low : Integer;
         when 1 | 3 =>
            Odd : Character;
         when others =>
            null;
      end case;
   end record;
   Form : Shape;
   Disc : Shape (0) := (Sides => 0, Name => 'o', Radius => 7);
   Gauge : Reading;
   pragma Volatile (Form);
   pragma Volatile (Disc);
   pragma Volatile (Gauge);
begin
   Form := (Sides => 4, Name => 's', Length => 2);
   Gauge := (Level => -3, Low => 6);
   Form := (Sides => 0, Name => 'c', Radius => 5);
   Gauge := (Level => 3, Odd => 'x');
   Disc.Radius := 8;
   Gauge := (Level => 7, Low => 1);
end Shapes;
